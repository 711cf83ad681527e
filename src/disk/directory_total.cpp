// The directory total (see directory_total.h).
#include "disk/directory_total.h"

#include "disk/attr_bits.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"

namespace kova {

namespace {

// The pattern's text stands in a frame of its own, not under the scan's
// requests (the DOS program has 8 KiB of stack in all).
[[gnu::noinline]] void FirstOfEveryName(Program& p, SearchEntry& e) {
    p.os.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
}

// Adds up the rest of a scan whose first step has been taken.
ByteCount SumOfScan(Program& p, SearchEntry& e) {
    ByteCount total = 0;
    while (p.os.LastDosError() == kDosOk) {
        if (IsOrdinaryFile(e.Attr) && !e.Name.Is(kReservedName))
            total = SaturatingAdd(total, RoundUpToCluster(p.ClusterSize, e.Size));
        p.os.FindNextEntry(e);
    }
    return total;
}

}  // namespace

ByteCount SumDirectory(Program& p) {
    SearchEntry e;
    FirstOfEveryName(p, e);
    return SumOfScan(p, e);
}

}  // namespace kova
