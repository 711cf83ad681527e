// Cluster arithmetic: every byte count the program reports or compares is
// counted in whole clusters of the default drive.
#ifndef KOVA_DISK_CLUSTER_H
#define KOVA_DISK_CLUSTER_H

#include <cstdint>

#include "base/program.h"

namespace kova {

// Sectors per cluster times bytes per sector, kept to 16 bits (128 x 512
// gives 0).
uint16_t QueryClusterSize(Platform& os);
// n rounded up to a multiple of the cluster size. An exact multiple comes
// back unchanged; a cluster size of 0 leaves n as it is; a result past
// the largest byte count stops there.
ByteCount RoundUpToCluster(uint16_t clusterSize, ByteCount n);
// Whether rounding n up would pass the largest byte count.
bool RoundUpOverflows(uint16_t clusterSize, ByteCount n);
// Free space of the default drive rounded down to whole clusters
// (unrounded with a cluster size of 0).
ByteCount QueryFreeBytes(Platform& os, uint16_t clusterSize);

}  // namespace kova

#endif
