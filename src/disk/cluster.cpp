// Cluster arithmetic (see cluster.h).
#include "disk/cluster.h"

#include "disk/byte_count.h"

namespace kova {

uint16_t QueryClusterSize(Platform& os) {
    const AllocationData a = os.AllocationInfo();
    return static_cast<uint16_t>(a.SectorsPerCluster * a.BytesPerSector);
}

bool RoundUpOverflows(uint16_t clusterSize, ByteCount n) {
    const ByteCount c = clusterSize;
    if (c == 0 || n % c == 0) return false;
    const ByteCount clusters = n / c + 1;
    // Compares cluster counts by division, because multiplying first could itself overflow the
    // signed type.
    return clusters > kMaxBytes / c;
}

ByteCount RoundUpToCluster(uint16_t clusterSize, ByteCount n) {
    const ByteCount c = clusterSize;
    if (c == 0 || n % c == 0) return n;
    if (RoundUpOverflows(clusterSize, n)) return kMaxBytes;
    // With clusters of 2048 bytes, 5000 gives 2 + 1 clusters, so 6144; the test above must come
    // first to keep this product in range.
    return (n / c + 1) * c;
}

ByteCount QueryFreeBytes(Platform& os, uint16_t clusterSize) {
    const ByteCount free = os.DriveFreeBytes();
    const ByteCount c = clusterSize;
    if (c == 0) return free;
    return (free / c) * c;
}

}  // namespace kova
