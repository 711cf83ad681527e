// The program's entry on every platform.
#ifndef KOVA_RUN_STARTUP_H
#define KOVA_RUN_STARTUP_H

#include "disk/preview_marks.h"
#include "platform/memory.h"
#include "platform/hosted_platform.h"

namespace kova {

// One whole run: start-up, the command line, the engine and the final
// report. Ends through the platform's ExitWithCode; never returns. Memory
// lent (nullptr: none) lets the engine find the groups in one read of the
// directory; without it, or where it runs out, the engine holds no list
// and keeps a preview's marks in marks, which the program's entry lends
// for the run, all clear.
[[noreturn]] void RunKova(CorePlatform& os, Memory* memory, PreviewMarks& marks);

}  // namespace kova

#endif
