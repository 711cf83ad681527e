// The directory total (see directory_total.h).
#include "disk/directory_total.h"

#include "disk/byte_count.h"
#include "disk/cluster.h"

namespace kova {

DirectoryTotal SumDirectory(Program& p, ClearCheck check) {
    DirectoryTotal total;
    SearchEntry e;
    p.os.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
    while (p.os.LastDosError() == kDosOk) {
        if (!e.Name.Is(kOwnFileName)) {
            if (p.Mode->Preview) {
                const MarkWrite w = ClearMark(p.os, e, check == ClearCheck::ReadBack);
                if (w == MarkWrite::ReadFailed) {
                    total.Marks = w;
                    total.Name = e.Name;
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

}  // namespace kova
