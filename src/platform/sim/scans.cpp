// The simulated PC's directory searches: find first and find next, which
// go on behind the entry returned last even when it was erased since (see
// sim_pc.h).
#include <algorithm>
#include <cstring>

#include "platform/dos_rules.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/wildcard.h"

namespace kova::sim {

void SimPc::FillEntry(const Entry& e, SearchEntry& out) const {
    out.Attr = e.attr;
    out.Time = e.time;
    out.Size = e.size;
    out.Name = Text(e.name.data(), e.name.size());
}

bool SimPc::NextMatch(Scan& scan, SearchEntry& entry) {
    const std::vector<Entry>& list = m_.drive.dirs[scan.dir].entries;
    // Continue behind the entry returned last; if it was erased since, its
    // successors have moved up to its old place.
    size_t start = scan.lastIndex;
    if (scan.lastSerial != 0) {
        if (start < list.size() && list[start].serial == scan.lastSerial)
            ++start;
        else {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const Entry& e) { return e.serial == scan.lastSerial; });
            if (it != list.end()) start = static_cast<size_t>(it - list.begin()) + 1;
        }
    }
    for (size_t i = start; i < list.size(); ++i) {
        const Entry& e = list[i];
        if (!MatchesSearchMask(e.attr, scan.mask)) continue;
        if (!MatchesWildcard(scan.pattern.data(), scan.pattern.size(), e.name.data(), e.name.size())) continue;
        scan.lastSerial = e.serial;
        scan.lastIndex = i;
        FillEntry(e, entry);
        return true;
    }
    scan.lastSerial = 0;
    scan.lastIndex = list.size();
    return false;
}

void SimPc::FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) {
    Step();
    const Located where = Locate(std::string(pattern.data, pattern.len));
    if (where.error != 0) {
        lastDosError_ = where.error;
        return;
    }
    if (where.leaf.empty()) {
        lastDosError_ = kDosFileNotFound;
        return;
    }
    const uint32_t id = static_cast<uint32_t>(scans_.size());
    scans_.push_back(Scan{where.dir, where.leaf, mask, 0, 0});
    std::memcpy(entry.Scan.bytes, &id, sizeof id);
    lastDosError_ = NextMatch(scans_.back(), entry) ? kDosOk : kDosNoMoreFiles;
}

void SimPc::FindNextEntry(SearchEntry& entry) {
    Step();
    uint32_t id = 0;
    std::memcpy(&id, entry.Scan.bytes, sizeof id);
    if (id >= scans_.size()) {
        lastDosError_ = kDosNoMoreFiles;
        return;
    }
    lastDosError_ = NextMatch(scans_[id], entry) ? kDosOk : kDosNoMoreFiles;
}

uint16_t SimPc::LastDosError() {
    Step();
    return lastDosError_;
}

}  // namespace kova::sim
