// The would-be-deleted marks of the preview modes, in one place. A mark is
// the archive bit: every directory total of a preview clears it, the passes
// pass over an entry that carries it, and each file a preview would erase
// gets it. Where it is written it is read back, because some drives (the
// directories an emulator mounts) accept an attribute write and change
// nothing. On such a drive the run keeps its marks itself for the rest of
// the run, by each entry's position in the search (a preview changes no
// directory entry), and takes no notice of the archive bit any more; the
// report is the same on both kinds of drive.
#ifndef KOVA_DISK_PREVIEW_MARKS_H
#define KOVA_DISK_PREVIEW_MARKS_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// How a written mark turned out.
enum class MarkWrite : uint8_t {
    Held,        // the bit reads as written
    NotHeld,     // the write failed, or was taken and changed nothing
    ReadFailed,  // the attributes could not be read
};

// The marks a run keeps itself. 4096 positions (512 bytes): a file that
// must be marked at a later position while the marks are kept here ends
// the run with code 10 naming it, as a mark that cannot be set does on a
// drive that keeps them.
class PreviewMarks {
public:
    static constexpr uint32_t kPositions = 4096;

    // The drive does not keep marks: from now on these are the marks.
    void KeepInMemory() { inMemory_ = true; }
    bool InMemory() const { return inMemory_; }

    // Whether the entry at that position of the search counts as marked.
    bool Marked(const SearchEntry& e, uint32_t position) const;
    // Notes the mark of the entry at that position; false when the run
    // keeps its marks itself and cannot keep this one (or lost one before).
    bool Remember(uint32_t position);

private:
    bool inMemory_ = false;
    bool lost_ = false;  // a mark past kPositions: only the drive had it
    uint8_t bits_[kPositions / 8] = {};
};

// Clears the mark of an entry the directory total has just found and writes
// its attribute byte back. The clear is read back only when asked and only
// if the entry was marked; otherwise it counts as held.
MarkWrite ClearMark(Platform& os, const SearchEntry& e, bool readBack);

// Marks the named file: reads its attribute word, sets the archive bit,
// writes the word back and reads it again.
MarkWrite SetMark(Platform& os, const Text& name);

}  // namespace kova

#endif
