// The preview marks (see preview_marks.h).
#include "disk/preview_marks.h"

namespace kova {

bool PreviewMarks::Marked(uint32_t position) const {
    // The range test comes first and guards the array index; position 13 is bit 5 of byte 1.
    return position < kPositions && (bits_[position / 8] & (1u << (position % 8))) != 0;
}

bool PreviewMarks::Remember(uint32_t position) {
    // On false, MarkFile ends the run.
    if (position >= kPositions) return false;
    bits_[position / 8] = static_cast<uint8_t>(bits_[position / 8] | (1u << (position % 8)));
    return true;
}

}  // namespace kova
