// The directory total (see directory_total.h).
#include "disk/directory_total.h"

#include "disk/attr_bits.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "run/modes.h"

namespace kova {
namespace {

// Clears and writes back the mark of one entry; false when a read-back
// shows that the clear did not hold (some emulated drives accept attribute
// writes and change nothing).
bool ClearMark(Program& p, const SearchEntry& e, ClearCheck check) {
    uint8_t attr = e.Attr;
    const bool wasMarked = AttrBitOp(attr, kArchiveBit, AttrBitAction::Test);
    AttrBitOp(attr, kArchiveBit, AttrBitAction::Clear);
    p.os.SetAttributes(e.Name, attr);
    if (check != ClearCheck::ReadBack || !wasMarked) return true;
    uint16_t now = p.os.GetAttributes(e.Name);
    if (p.os.LastDosError() != kDosOk) return false;
    return !AttrBitOp(now, kArchiveBit, AttrBitAction::Test);
}

}  // namespace

DirectoryTotal SumDirectory(Program& p, ClearCheck check) {
    DirectoryTotal total;
    const bool preview = InModeSet(ModeSet::Preview, p.ModeChar);
    SearchEntry e;
    p.os.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
    while (p.os.LastDosError() == kDosOk) {
        if (!e.Name.Is(kOwnFileName)) {
            if (preview) {
                if (!ClearMark(p, e, check)) {
                    total.MarkStuck = true;
                    total.StuckName = e.Name;
                    return total;
                }
            } else {
                // Written back unchanged; a failed write is not examined.
                p.os.SetAttributes(e.Name, e.Attr);
            }
            total.Bytes = SaturatingAdd(total.Bytes, RoundUpToCluster(p.ClusterSize, e.Size));
        }
        p.os.FindNextEntry(e);
    }
    return total;
}

}  // namespace kova
