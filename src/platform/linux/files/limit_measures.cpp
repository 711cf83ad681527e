// What the limits measure (see limit_measures.h).
#include "platform/linux/files/limit_measures.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <utility>

#include "platform/dos_rules.h"
#include "platform/linux/files/tree_walk.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

int64_t BytesOf(const ListedEntry& e) { return static_cast<int64_t>(e.blocks) * 512; }

}  // namespace

LimitMeasures::LimitMeasures(std::shared_ptr<const Listing> listing, NamePattern mask, bool hasCutoff, int64_t cutoff)
    : listing_(std::move(listing)), mask_(std::move(mask)), hasCutoff_(hasCutoff), cutoff_(cutoff) {
    const Listing& l = *listing_;
    for (const LinkedName& n : l.linked) {
        Inode& i = inodes_[n.id.ino];
        ++i.namesHere;
        i.links = n.id.links;
        i.blocks = static_cast<int64_t>(n.id.blocks) * 512;
    }
    for (const ListedEntry& e : l.entries) {
        if (!Reachable(e)) continue;
        Group& g = groups_[l.Seconds(e)];
        ++g.count;
        g.bytes += e.Erasable();
    }
}

// A file the run's search of the mask finds: one that takes part.
bool LimitMeasures::Reachable(const ListedEntry& e) const {
    if (e.own || e.erased || !e.takesPart || !e.IsRegular()) return false;
    if (!MatchesSearchMask(static_cast<uint8_t>(e.attr), kMaskOrdinaryFiles)) return false;
    return mask_.Matches(listing_->NameOf(e), e.nameLength);
}

void LimitMeasures::Fill(LimitFacts& f) const {
    const Listing& l = *listing_;
    // Per linked inode, whether every name of it here takes part.
    std::unordered_map<ino_t, int64_t> reachableNames;
    for (size_t i = 0; i < l.entries.size(); ++i) {
        const ListedEntry& e = l.entries[i];
        if (!e.IsRegular() || e.erased) continue;
        const bool reachable = Reachable(e);
        if (reachable) {
            const int64_t s = l.Seconds(e);
            if (!f.anyFile || s < f.oldest) f.oldest = s;
            f.anyFile = true;
            if (hasCutoff_ && s < cutoff_) ++f.olderCount;
        }
        if (!e.linked) {
            f.held += BytesOf(e);
            if (reachable) {
                f.heldReachable += BytesOf(e);
                ++f.inodesReachable;
            }
        }
    }
    for (const LinkedName& n : l.linked) {
        const ListedEntry& e = l.entries[n.index];
        if (e.erased) continue;
        if (Reachable(e)) ++reachableNames[n.id.ino];
    }
    for (const auto& [ino, i] : inodes_) {
        f.held += i.blocks;
        const auto r = reachableNames.find(ino);
        if (r == reachableNames.end() || r->second != i.namesHere) continue;
        f.heldReachable += i.blocks;
        if (i.namesHere == i.links) ++f.inodesReachable;
    }
}

FileEffect LimitMeasures::Erase(std::string_view name) {
    FileEffect effect;
    const long at = listing_->FindListed(name);
    if (at < 0) return effect;
    const auto index = static_cast<size_t>(at);
    const ListedEntry& e = listing_->entries[index];
    const int64_t s = listing_->Seconds(e);
    effect.older = hasCutoff_ && s < cutoff_;
    if (auto g = groups_.find(s); g != groups_.end()) {
        --g->second.count;
        g->second.bytes -= e.Erasable();
    }
    if (!e.linked) {
        effect.held = BytesOf(e);
        effect.inodes = 1;
        return effect;
    }
    // The linked names are in name order, as the entries are.
    const auto& linked = listing_->linked;
    const auto n = std::lower_bound(linked.begin(), linked.end(), index,
                                    [](const LinkedName& x, size_t i) { return x.index < i; });
    if (n == linked.end() || n->index != index) return effect;
    Inode& i = inodes_[n->id.ino];
    ++i.gone;
    if (i.gone == i.namesHere) effect.held = i.blocks;
    if (i.gone == i.links) effect.inodes = 1;
    return effect;
}

LimitMeasures::Group LimitMeasures::Remaining(int64_t seconds) const {
    const auto g = groups_.find(seconds);
    return g == groups_.end() ? Group{} : g->second;
}

MeasuredAfter LimitMeasures::MeasureNow(Failure& failure) const {
    MeasuredAfter after;
    const Listing& was = *listing_;
    struct statvfs vfs {};
    if (kernel.fstatvfs(was.dirFd, &vfs) != 0) {
        failure = {errno, "cannot measure the file system"};
        return after;
    }
    after.freeInodes = static_cast<int64_t>(vfs.f_ffree);
    const char* const unread = "cannot read the directory again to measure it";
    const int fd = kernel.openat(was.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failure = {errno, unread};
        return after;
    }
    // A tree is read again whole, leaving out what its walk left out.
    const std::shared_ptr<Listing> now =
        was.tree ? ReadTree(fd, OwnExecutable{}, {}, was.tree->rules) : Listing::Read(fd, OwnExecutable{});
    if (now->failure != 0) {
        failure = {now->failure, unread};
        return after;
    }
    after.held = 0;
    after.olderLeft = 0;
    std::unordered_set<ino_t> counted;
    for (size_t i = 0; i < now->entries.size(); ++i) {
        const ListedEntry& e = now->entries[i];
        if (!e.IsRegular()) continue;
        if (e.linked) {
            const LinkedName* n = now->LinkedOf(i);
            if (n != nullptr && !counted.insert(n->id.ino).second) continue;
        }
        after.held += BytesOf(e);
        // A file that took part at the start and is still the same file.
        const long was_at = was.FindListed(now->PathOf(e));
        if (was_at < 0) continue;
        const ListedEntry& before = was.entries[static_cast<size_t>(was_at)];
        if (!Reachable(before) || before.stamp != e.stamp || before.size != e.size) continue;
        const int64_t s = now->Seconds(e);
        if (!after.anyFile || s < after.oldest) after.oldest = s;
        after.anyFile = true;
        if (hasCutoff_ && s < cutoff_) ++after.olderLeft;
    }
    return after;
}

}  // namespace kova::host
