// The simulated PC's drive requests: its geometry, its free and total
// space, and the current directory (see sim_pc.h).
#include <algorithm>

#include "platform/sim/sim_pc.h"

namespace kova::sim {

// Answers the drive requests from the fields of the simulated drive, working out space as clusters
// times a cluster size kept to 16 bits, so 128 sectors of 512 bytes count as 0.
uint32_t SimPc::BytesPerCluster16() const {
    return (m_.drive.sectorsPerCluster * m_.drive.bytesPerSector) & 0xFFFFu;
}

int32_t SimPc::SpaceOf(uint32_t clusters) const {
    if (m_.drive.invalid) return -1;
    const uint64_t bytes = uint64_t{clusters} * BytesPerCluster16();
    // Capped at the largest signed 32-bit value, so a big drive cannot wrap round to a negative
    // answer.
    return static_cast<int32_t>(std::min<uint64_t>(bytes, 2147483647u));
}

AllocationData SimPc::AllocationInfo() {
    Step();
    AllocationData a;
    a.SectorsPerCluster = static_cast<uint8_t>(m_.drive.sectorsPerCluster);
    a.BytesPerSector = static_cast<uint16_t>(m_.drive.bytesPerSector);
    return a;
}

ByteCount SimPc::DriveFreeBytes() {
    Step();
    return SpaceOf(m_.drive.freeClusters);
}

ByteCount SimPc::DriveTotalBytes() {
    Step();
    return SpaceOf(m_.drive.totalClusters);
}

Text SimPc::CurrentDirectory() {
    Step();
    Text t;
    t.Append(m_.drive.letter).Append(":\\");
    // The + 1 skips the leading backslash of cwd, which is already appended; the root and a failed
    // request both give just the letter and ":\".
    if (!m_.drive.cwdFails && m_.drive.cwd != "\\") t.Append(m_.drive.cwd.c_str() + 1);
    return t;
}

}  // namespace kova::sim
