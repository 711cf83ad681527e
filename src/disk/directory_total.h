// The directory total: every ordinary file of the current directory except
// the program's own, rounded to whole clusters. Each attribute is written
// back, and in the preview modes the archive bit (the would-be-deleted mark)
// is cleared on the way.
#ifndef KOVA_DISK_DIRECTORY_TOTAL_H
#define KOVA_DISK_DIRECTORY_TOTAL_H

#include <cstdint>

#include "run/program.h"

namespace kova {

enum class ClearCheck {
    None,      // take every write on trust
    ReadBack,  // read back each cleared mark; stop at the first that held not
};

struct DirectoryTotal {
    ByteCount Bytes = 0;
    bool MarkStuck = false;  // ReadBack only: a cleared mark was still there
    Text StuckName;          // the file that kept it
};

// Runs its own scan, so it may run while a scan of the engine is under way.
DirectoryTotal SumDirectory(Program& p, ClearCheck check);

}  // namespace kova

#endif
