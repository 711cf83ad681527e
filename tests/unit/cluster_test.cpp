// Cluster arithmetic: rounding up to whole clusters without passing the
// 32-bit range, the 16-bit cluster size, and free space rounded down.
#include <gtest/gtest.h>

#include <utility>

#include "disk/cluster.h"
#include "platform/sim/sim_pc.h"

namespace {

constexpr int32_t kMax = 2147483647;

TEST(RoundUpToCluster, WholeClustersAndTheTopOfTheRange) {
    const struct {
        uint16_t cluster;
        int32_t n;
        int32_t rounded;
        bool overflows;
    } cases[] = {
        {2048, 0, 0, false},
        {2048, 1, 2048, false},
        {2048, 2047, 2048, false},
        {2048, 2048, 2048, false},
        {2048, 2049, 4096, false},
        {512, 100352, 100352, false},
        {1, 12345, 12345, false},
        {1, kMax, kMax, false},
        {65535, 1, 65535, false},
        {65535, 65536, 131070, false},
        {32768, 32769, 65536, false},
        // The largest multiple that fits stays; one byte more cannot round.
        {2048, kMax - 2047, kMax - 2047, false},
        {2048, kMax - 2048, kMax - 2047, false},
        {2048, kMax - 2046, kMax, true},
        {2048, kMax, kMax, true},
        {512, kMax - 511, kMax - 511, false},
        {512, kMax - 510, kMax, true},
        {65535, 2147450880, 2147450880, false},  // 32768 clusters of 65535
        {65535, 2147450879, 2147450880, false},
        {65535, 2147450881, kMax, true},
        {32768, 2147450881, kMax, true},
        // A cluster size of 0 (a 64 KiB cluster kept to 16 bits) rounds nothing.
        {0, 0, 0, false},
        {0, 1, 1, false},
        {0, 4097, 4097, false},
        {0, kMax, kMax, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kova::RoundUpToCluster(c.cluster, c.n), c.rounded) << c.cluster << " / " << c.n;
        EXPECT_EQ(kova::RoundUpOverflows(c.cluster, c.n), c.overflows) << c.cluster << " / " << c.n;
    }
}

kova::sim::Machine Drive(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters) {
    kova::sim::Machine m;
    m.drive.sectorsPerCluster = sectorsPerCluster;
    m.drive.bytesPerSector = bytesPerSector;
    m.drive.freeClusters = freeClusters;
    return m;
}

TEST(QueryClusterSize, ProductKeptTo16Bits) {
    const struct {
        uint32_t sectors, bytes;
        uint16_t cluster;
    } cases[] = {
        {1, 512, 512},
        {4, 512, 2048},
        {64, 512, 32768},
        {128, 512, 0},
        {2, 32768, 0},
        {255, 4096, 0xF000},  // 1044480 keeps its low 16 bits
        {0, 512, 0},
    };
    for (const auto& c : cases) {
        kova::sim::SimPc pc(Drive(c.sectors, c.bytes, 0));
        EXPECT_EQ(kova::QueryClusterSize(pc), c.cluster) << c.sectors << " x " << c.bytes;
    }
}

// The drive reports 512-byte clusters; the rounding is to the cluster size
// handed in.
TEST(QueryFreeBytes, RoundsDownToWholeClusters) {
    const struct {
        uint32_t freeClusters;
        uint16_t cluster;
        int32_t free;
    } cases[] = {
        {0, 2048, 0},
        {3, 2048, 0},
        {4, 2048, 2048},
        {5, 2048, 2048},
        {9, 2048, 4096},
        {5, 512, 2560},
        {5, 0, 2560},                  // unrounded
        {5000000, 2048, 2147481600},   // the drive's count stops at 2147483647
        {5000000, 1, kMax},
    };
    for (const auto& c : cases) {
        kova::sim::SimPc pc(Drive(1, 512, c.freeClusters));
        EXPECT_EQ(kova::QueryFreeBytes(pc, c.cluster), c.free) << c.freeClusters << " / " << c.cluster;
    }
}

// An invalid drive reports -1; rounding toward zero makes that 0 with a
// cluster above one byte, and the unrounded -1 otherwise.
TEST(QueryFreeBytes, InvalidDrive) {
    for (const auto& [cluster, free] : {std::pair<uint16_t, int32_t>{2048, 0}, {1, -1}, {0, -1}}) {
        kova::sim::Machine m = Drive(4, 512, 100);
        m.drive.invalid = true;
        kova::sim::SimPc pc(std::move(m));
        EXPECT_EQ(kova::QueryFreeBytes(pc, cluster), free) << cluster;
    }
}

}  // namespace
