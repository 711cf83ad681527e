// The simulated PC's erase: the entry goes, its clusters come free, and
// the scans under way go on behind it (see sim_pc.h).
#include <algorithm>

#include "platform/dos_rules.h"
#include "platform/sim/sim_pc.h"

namespace kova::sim {

void SimPc::EraseFile(const Text& name) {
    Step();
    uint16_t error = 0;
    size_t dir = 0;
    Entry* e = FindEntry(name, error, &dir);
    if (e != nullptr && (e->attr & kCannotWrite) != 0) error = kDosAccessDenied;
    if (e != nullptr && error == 0 && e->fail.erase != 0) error = e->fail.erase;
    if (error != 0) {
        ioResult_ = error;
        return;
    }
    const uint64_t cluster = uint64_t{m_.drive.sectorsPerCluster} * m_.drive.bytesPerSector;
    const uint64_t clusters = (static_cast<uint64_t>(e->size) + cluster - 1) / cluster;
    m_.drive.freeClusters = static_cast<uint32_t>(
        std::min<uint64_t>(m_.drive.totalClusters, m_.drive.freeClusters + clusters));
    std::vector<Entry>& list = m_.drive.dirs[dir].entries;
    list.erase(list.begin() + (e - list.data()));
    index_[dir].stale = true;
}

}  // namespace kova::sim
