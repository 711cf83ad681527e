// The scans of the file services: the steps through a listing in name
// order, what each shows of an entry, and the place of an entry in the
// current directory's listing (see host_files.h).
#include "platform/linux/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/dos_rules.h"
#include "platform/linux/files/dos_view.h"
#include "platform/linux/files/tree_walk.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

// Whether a scan returns the entry, its pattern aside. The search for the
// file of "$" and "&" looks in the current directory only, also in a tree.
bool HostFiles::Shows(const Scan& scan, const ListedEntry& e) {
    if (e.erased || e.own || !MatchesSearchMask(e.attr, scan.mask)) return false;
    if (scan.writtenSizes)
        return !scan.listing->tree || scan.listing->IndexOf(e) < scan.listing->tree->dirs[0].end;
    return e.takesPart;
}

// Short names go as one fixed-size copy (the pool is padded for it), which
// is much faster than a copy of variable length. False when the entry has
// no size to show (a link that leads nowhere).
bool HostFiles::Fill(const Listing& l, bool writtenSizes, const ListedEntry& e, SearchEntry& entry) const {
    int64_t bytes = l.Counted(e);
    if (writtenSizes) {
        bytes = e.IsRegular() ? e.size : 0;
        if (e.Kind() == FileKind::SymbolicLink) {
            struct statx sx {};
            if (kernel.statx(l.dirFd, l.NameOf(e), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE, &sx) != 0)
                return false;
            bytes = S_ISREG(sx.stx_mode) ? static_cast<int64_t>(sx.stx_size) : 0;
        }
    }
    // No file taking part has the read-only bit: a file without a write
    // permission bit is kept out for its own sake (take_part.h), so the
    // core's own check of the bit never ends a run the access test would
    // have explained.
    entry.Attr = static_cast<uint8_t>(e.attr);
    entry.Time = l.Seconds(e);
    entry.Size = ToByteCount<ByteCount>(static_cast<long long>(bytes));
    if (l.tree) {
        // Its path from the top, which the walk kept within a text's room.
        const std::string& prefix = l.tree->PrefixOf(l.IndexOf(e));
        entry.Name.len = 0;
        entry.Name.Append(prefix.data(), prefix.size());
        entry.Name.Append(l.NameOf(e), e.nameLength);
        return true;
    }
    const char* name = l.NameOf(e);
    const size_t length = e.nameLength;
    const size_t room = sizeof entry.Name.data;
    const size_t kept = length < room ? length : room;
    if (kept <= kQuickName && kQuickName <= room)
        std::memcpy(entry.Name.data, name, kQuickName);
    else
        std::memcpy(entry.Name.data, name, kept);
    entry.Name.len = static_cast<decltype(entry.Name.len)>(kept);
    return true;
}

bool HostFiles::NextMatch(const Scan& scan, uint32_t& position, SearchEntry& entry) {
    const Listing& l = *scan.listing;
    const size_t count = l.entries.size();
    for (size_t i = position; i < count; ++i) {
        const ListedEntry& e = l.entries[i];
        if (!Shows(scan, e)) continue;
        if (!scan.pattern.Matches(l.NameOf(e), e.nameLength)) continue;
        if (!Fill(l, scan.writtenSizes, e, entry)) continue;
        position = static_cast<uint32_t>(i + 1);
        lastListing_ = &l;
        lastIndex_ = i;
        return true;
    }
    position = static_cast<uint32_t>(count);
    lastListing_ = nullptr;
    return false;
}

void HostFiles::FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) {
    const ArgumentPath path = SplitArgumentPath(NameView(pattern));
    std::shared_ptr<Listing> listing = ListingOf(path, lastError_);
    if (lastError_ != kDosOk) return;
    if (path.leaf.empty()) {
        lastError_ = kDosFileNotFound;
        return;
    }
    // Scans of one pattern share a record; where each stands is kept in
    // the entry's scan state.
    uint32_t id = 0;
    while (id < scans_.size() &&
           !(scans_[id].listing == listing && scans_[id].pattern.Text() == path.leaf && scans_[id].mask == mask))
        ++id;
    if (id == scans_.size()) {
        const bool everyKind = (mask & kSearchedBits) == kSearchedBits;
        // --ignore-case is the mask's, not the file argument's of "$" or "&".
        const bool ignoreCase = scope_.rules.ignoreCase && !everyKind;
        scans_.push_back(Scan{listing, NamePattern(path.leaf, ignoreCase), mask, everyKind});
    }
    uint32_t position = 0;
    lastError_ = NextMatch(scans_[id], position, entry) ? kDosOk : kDosNoMoreFiles;
    std::memcpy(entry.Scan.bytes, &id, sizeof id);
    std::memcpy(entry.Scan.bytes + sizeof id, &position, sizeof position);
}

void HostFiles::FindNextEntry(SearchEntry& entry) {
    uint32_t id = 0, position = 0;
    std::memcpy(&id, entry.Scan.bytes, sizeof id);
    std::memcpy(&position, entry.Scan.bytes + sizeof id, sizeof position);
    if (id >= scans_.size()) {
        lastError_ = kDosNoMoreFiles;
        return;
    }
    // Most steps of a scan of every name take the very next entry.
    const Scan& scan = scans_[id];
    const Listing& l = *scan.listing;
    if (scan.pattern.EveryName() && !scan.writtenSizes && position < l.entries.size()) {
        const ListedEntry& e = l.entries[position];
        if (Shows(scan, e)) {
            Fill(l, false, e, entry);
            lastListing_ = &l;
            lastIndex_ = position;
            ++position;
            std::memcpy(entry.Scan.bytes + sizeof id, &position, sizeof position);
            lastError_ = kDosOk;
            return;
        }
    }
    lastError_ = NextMatch(scan, position, entry) ? kDosOk : kDosNoMoreFiles;
    std::memcpy(entry.Scan.bytes + sizeof id, &position, sizeof position);
}

uint32_t HostFiles::PlaceOf(const SearchEntry& entry) const {
    uint32_t position = 0;
    std::memcpy(&position, entry.Scan.bytes + sizeof(uint32_t), sizeof position);
    return position - 1;  // the scan stands right after the entry it returned
}

bool HostFiles::EntryAt(uint32_t place, SearchEntry& entry) {
    if (!cwd_ || place >= cwd_->entries.size()) return false;
    const ListedEntry& e = cwd_->entries[place];
    if (e.erased || e.own || !e.takesPart) return false;
    // A directory of a tree that vanished or was replaced since it was
    // read lends none of its files to a run that erases (a preview shows
    // what was read, and opens nothing again).
    if (cwd_->tree && scope_.erases && cwd_->DirectoryFdOf(e) < 0) return false;
    Fill(*cwd_, false, e, entry);
    lastListing_ = cwd_.get();
    lastIndex_ = place;
    return true;
}

void HostFiles::EntrySoon(uint32_t place) {
    if (!cwd_ || place >= cwd_->entries.size()) return;
    const ListedEntry* entries = cwd_->entries.data();
    __builtin_prefetch(entries + place);
    uint32_t& earlier = soon_[soonNext_];
    soonNext_ = (soonNext_ + 1) % soon_.size();
    if (earlier < cwd_->entries.size()) __builtin_prefetch(cwd_->names.data() + entries[earlier].nameAt);
    earlier = place;
}

bool HostFiles::ListedDetailOf(const SearchEntry& entry, ListedDetail& detail) const {
    if (!cwd_ || cwd_->failure != 0) return false;
    const long i = IndexOfName(NameView(entry.Name), true);
    if (i < 0) return false;
    const ListedEntry& e = cwd_->entries[static_cast<size_t>(i)];
    detail.apparentSize = e.size;
    detail.mtimeSec = cwd_->Seconds(e);
    detail.mtimeNsec = cwd_->Nanoseconds(e);
    return true;
}

}  // namespace kova::host
