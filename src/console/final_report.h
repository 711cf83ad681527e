// The final report and the one way out of every run past the help screen.
// It stands in the console layer, beside the report channel it writes
// through, so that the engine and start-up above both end a run by a call
// downwards.
#ifndef KOVA_CONSOLE_FINAL_REPORT_H
#define KOVA_CONSOLE_FINAL_REPORT_H

#include <cstdint>

#include "base/finish.h"
#include "base/program.h"

namespace kova {

// Writes the outcome with its bracketed code and ends the process with that
// code. The name is shown by codes 4, 10 and 12; the count by code 0.
[[noreturn]] void Finish(Program& p, FinishCode code, const Text& name, FileCount count);
// The same with an empty name, for the codes that show none.
[[noreturn]] void Finish(Program& p, FinishCode code, FileCount count = 0);

// The message of a code, up to and including its closing blank; name may be
// nullptr for an empty one.
Text FinishMessage(const Program& p, FinishCode code, const Text* name, FileCount count);

}  // namespace kova

#endif
