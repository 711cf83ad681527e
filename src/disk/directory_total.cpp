// The directory total (see directory_total.h).
#include "disk/directory_total.h"

#include "disk/byte_count.h"
#include "disk/cluster.h"

namespace kova {

namespace {

// The pattern's text stands in a frame of its own, not under the scan's
// requests (the DOS program has 8 KiB of stack in all).
[[gnu::noinline]] void FirstOfEveryName(Program& p, SearchEntry& e) {
    p.os.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
}

}  // namespace

DirectoryTotal SumDirectory(Program& p, ClearCheck check, Text* unread) {
    DirectoryTotal total;
    SearchEntry e;
    FirstOfEveryName(p, e);
    while (p.os.LastDosError() == kDosOk) {
        if (!e.Name.Is(kReservedName)) {
            if (p.Mode->Preview) {
                const MarkWrite w = ClearMark(p.os, e, check == ClearCheck::ReadBack);
                if (w == MarkWrite::ReadFailed) {
                    total.Marks = w;
                    if (unread != nullptr) *unread = e.Name;
                    return total;
                }
                if (w == MarkWrite::NotHeld) total.Marks = w;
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

ByteCount SumOfMask(Program& p, const Text& mask) {
    ByteCount sum = 0;
    SearchEntry e;
    p.os.FindFirstEntry(mask, kMaskOrdinaryFiles, e);
    while (p.os.LastDosError() == kDosOk) {
        if (!e.Name.Is(kReservedName)) sum = SaturatingAdd(sum, RoundUpToCluster(p.ClusterSize, e.Size));
        p.os.FindNextEntry(e);
    }
    return sum;
}

}  // namespace kova
