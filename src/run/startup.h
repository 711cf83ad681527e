// The program's entry on every platform.
#ifndef KOVA_RUN_STARTUP_H
#define KOVA_RUN_STARTUP_H

#include "platform/platform.h"

namespace kova {

// One whole run: start-up, the command line, the engine and the final
// report. Ends through the platform's ExitWithCode; never returns.
[[noreturn]] void RunKova(Platform& os);

}  // namespace kova

#endif
