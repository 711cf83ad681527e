// The directory total: every ordinary file of the current directory except
// the program's own, rounded to whole clusters. It reads the directory and
// writes nothing.
#ifndef KOVA_DISK_DIRECTORY_TOTAL_H
#define KOVA_DISK_DIRECTORY_TOTAL_H

#include <cstdint>

#include "base/program.h"

namespace kova {

// Runs its own scan, so it may run while a scan of the engine is under way.
ByteCount SumDirectory(Program& p);

}  // namespace kova

#endif
