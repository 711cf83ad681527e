// The preview marks (see preview_marks.h).
#include "disk/preview_marks.h"

#include "disk/attr_bits.h"

namespace kova {

bool PreviewMarks::Marked(const SearchEntry& e, uint32_t position) const {
    if (!inMemory_) {
        uint8_t attr = e.Attr;
        return AttrBitOp(attr, kAttrArchive, AttrBitAction::Test);
    }
    return position < kPositions && (bits_[position / 8] & (1u << (position % 8))) != 0;
}

bool PreviewMarks::Remember(uint32_t position) {
    if (position < kPositions)
        bits_[position / 8] = static_cast<uint8_t>(bits_[position / 8] | (1u << (position % 8)));
    else
        lost_ = true;
    return !(inMemory_ && lost_);
}

MarkWrite ClearMark(Platform& os, const SearchEntry& e, bool readBack) {
    uint8_t attr = e.Attr;
    const bool wasMarked = AttrBitOp(attr, kAttrArchive, AttrBitAction::Test);
    AttrBitOp(attr, kAttrArchive, AttrBitAction::Clear);
    os.SetAttributes(e.Name, attr);  // a failed write shows in the read-back
    if (!readBack || !wasMarked) return MarkWrite::Held;
    uint16_t now = os.GetAttributes(e.Name);
    if (os.LastDosError() != kDosOk) return MarkWrite::ReadFailed;
    return AttrBitOp(now, kAttrArchive, AttrBitAction::Test) ? MarkWrite::NotHeld : MarkWrite::Held;
}

MarkWrite SetMark(Platform& os, const Text& name) {
    uint16_t attr = os.GetAttributes(name);
    if (os.LastDosError() != kDosOk) return MarkWrite::ReadFailed;
    AttrBitOp(attr, kAttrArchive, AttrBitAction::Set);
    os.SetAttributes(name, attr);
    if (os.LastDosError() != kDosOk) return MarkWrite::NotHeld;
    uint16_t check = os.GetAttributes(name);
    if (os.LastDosError() != kDosOk) return MarkWrite::ReadFailed;
    return AttrBitOp(check, kAttrArchive, AttrBitAction::Test) ? MarkWrite::Held : MarkWrite::NotHeld;
}

}  // namespace kova
