// The final report: every run past the help screen ends here.
#ifndef KOVA_RUN_FINISH_H
#define KOVA_RUN_FINISH_H

#include <cstdint>

#include "base/finish.h"

namespace kova {

// The message of a code, up to and including its closing blank.
Text FinishMessage(const Program& p, FinishCode code, const Text& name, FileCount count);

}  // namespace kova

#endif
