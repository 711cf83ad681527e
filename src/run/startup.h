// The program's entry on every platform.
#ifndef KOVA_RUN_STARTUP_H
#define KOVA_RUN_STARTUP_H

#include "platform/memory.h"
#include "platform/hosted_platform.h"

namespace kova {

// One whole run: start-up, the command line, the engine and the final
// report. Ends through the platform's ExitWithCode; never returns. A hosted
// build lends memory, which the engine uses to find the groups in one read
// of the directory; without it (DOS) the engine holds no list.
[[noreturn]] void RunKova(CorePlatform& os, Memory* memory = nullptr);

}  // namespace kova

#endif
