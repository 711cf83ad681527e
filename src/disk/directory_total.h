// The directory total: every ordinary file of the current directory except
// the program's own, rounded to whole clusters. Each attribute is written
// back, and in the preview modes the archive bit (the would-be-deleted mark)
// is cleared on the way.
#ifndef KOVA_DISK_DIRECTORY_TOTAL_H
#define KOVA_DISK_DIRECTORY_TOTAL_H

#include <cstdint>

#include "base/program.h"
#include "disk/preview_marks.h"

namespace kova {

enum class ClearCheck {
    None,      // take every write on trust
    ReadBack,  // read back each cleared mark
};

struct DirectoryTotal {
    ByteCount Bytes = 0;
    // ReadBack only: NotHeld when some cleared mark was still there (the
    // scan went on), ReadFailed when a read-back failed (the scan stopped
    // there, at the file named in unread).
    MarkWrite Marks = MarkWrite::Held;
};

// Runs its own scan, so it may run while a scan of the engine is under way.
// unread receives the name of a file whose mark could not be read back; it
// may be nullptr where nothing is read back.
DirectoryTotal SumDirectory(Program& p, ClearCheck check, Text* unread = nullptr);

// The rounded sizes of the ordinary files the mask finds, the reserved name
// aside: what a run narrowed by the mask could free. Writes nothing.
ByteCount SumOfMask(Program& p, const Text& mask);

}  // namespace kova

#endif
