// The would-be-deleted marks of the preview modes. A preview changes
// nothing on the disk: the passes keep the mark of each file a preview
// would erase here, by the entry's position in the search of FileMask
// (nothing leaves the directory in a preview, so every pass meets an entry
// at the same position), and pass over an entry whose position is marked.
// The archive bit, which other programs' backups read, is never touched.
// The room covers kMarkPositions positions (platform/config.h): every
// position a FAT directory can have on DOS, in 8 KiB. It does not fit the
// DOS program's stack, so the program's entry lends it for the whole run.
#ifndef KOVA_DISK_PREVIEW_MARKS_H
#define KOVA_DISK_PREVIEW_MARKS_H

#include <cstdint>

#include "platform/config.h"

namespace kova {

class PreviewMarks {
public:
    static constexpr uint32_t kPositions = kMarkPositions;

    // Whether the entry at that position of the search is marked.
    bool Marked(uint32_t position) const;
    // Marks the position; false past kPositions, where no mark can be kept.
    bool Remember(uint32_t position);

private:
    uint8_t bits_[kPositions / 8] = {};
};

}  // namespace kova

#endif
