// A directory read once (see host_listing.h).
#include "platform/linux/files/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/linux/files/tree_walk.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

constexpr uint64_t kMostBlocks = (uint64_t{1} << 40) - 1;
// The seconds whose every nanosecond an int64_t of nanoseconds holds.
constexpr int64_t kNanoseconds = 1000000000;
constexpr int64_t kNearestSecond = std::numeric_limits<int64_t>::min() / kNanoseconds;
constexpr int64_t kFarthestSecond = std::numeric_limits<int64_t>::max() / kNanoseconds - 1;

int CompareNames(const char* a, size_t aLength, const char* b, size_t bLength) {
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0) return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// One step of a 64-bit mix (the finaliser of splitmix64).
uint64_t Mixed(uint64_t h, uint64_t value) {
    h ^= value + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBu;
    return h ^ (h >> 31);
}

}  // namespace

void Listing::AddEntry(uint32_t nameAt, size_t length, const FileIdentity& id, const FileIdentity& dir,
                       std::string_view prefix, const OwnExecutable& own, const Judge& judge) {
    Listing& l = *this;
    const std::string_view view(l.names.data() + nameAt, length);
    ListedEntry e;
    const FileKind kind = KindOf(id.mode);
    e.kind = static_cast<uint8_t>(kind) & 3u;  // four kinds, two bits
    e.attr = DosAttributes(kind, id.mode, view);
    e.nameAt = nameAt;
    e.nameLength = static_cast<uint8_t>(length);
    l.Relist(e, id);
    e.blocks = std::min(id.blocks, kMostBlocks) & kMostBlocks;  // the mask: what the field holds
    e.own = own.known && kind == FileKind::Regular && id.dev == own.dev && id.ino == own.ino;
    // The running program is never erased: what it takes is what counts.
    e.counts = e.own || id.links <= 1;
    e.linked = kind == FileKind::Regular && !e.own && id.links > 1;
    e.takesPart = !judge || judge(view, id, dir, prefix);
    if (e.own && l.ownIndex < 0) l.ownIndex = static_cast<long>(l.entries.size());
    if (e.linked) l.linked.push_back(LinkedName{l.entries.size(), id});
    l.entries.push_back(e);
}

namespace {

// A name and where it lies in the pool of names as the directory gave
// them; prefix: its first eight bytes as one number, zeros past its end,
// by which names (which hold no NUL) compare wherever those bytes differ.
#pragma pack(push, 4)
struct NameKey {
    uint64_t prefix;
    uint32_t at;
};
#pragma pack(pop)

uint64_t PrefixOf(const char* name) {
    uint64_t p = 0;
    for (size_t i = 0; i < 8; ++i) {
        p = p << 8 | static_cast<unsigned char>(name[i]);
        if (name[i] == '\0') return p << (8 * (7 - i));
    }
    return p;
}

// Every name of the directory but "." and "..", in the directory's order,
// with its type as the directory tells it where types is given; the errno
// of a failed read, or 0.
int ReadNames(DIR* dir, std::string& found, std::vector<NameKey>& keys, std::vector<uint8_t>* types) {
    for (;;) {
        errno = 0;
        const dirent* d = kernel.readdir(dir);
        if (d == nullptr) return errno;
        // The directory and its parent are not entries of their own here:
        // nothing the program looks for is ever either.
        if (d->d_name[0] == '.' && (d->d_name[1] == '\0' || (d->d_name[1] == '.' && d->d_name[2] == '\0')))
            continue;
        keys.push_back(NameKey{PrefixOf(d->d_name), static_cast<uint32_t>(found.size())});
        found.append(d->d_name, std::strlen(d->d_name) + 1);
        if (types != nullptr) types->push_back(d->d_type);
    }
}

// The names into the listing's pool in name order. Sorted by their
// prefixes first, most comparisons read no name at all: the pool of a
// large directory lies far beyond the caches, and in no order but the
// directory's own. The scans then read the pool in its order too.
void SortKeys(const std::string& found, std::vector<NameKey>& keys) {
    const char* pool = found.data();
    std::sort(keys.begin(), keys.end(), [pool](const NameKey& a, const NameKey& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return std::strcmp(pool + a.at, pool + b.at) < 0;  // bytes compared unsigned
    });
}

void AppendInOrder(std::string& to, const std::string& found, const std::vector<NameKey>& keys) {
    const size_t wanted = to.size() + found.size() + kQuickName;
    if (wanted > to.capacity()) to.reserve(std::max(wanted, 2 * to.capacity()));
    for (const NameKey& k : keys) to.append(found.data() + k.at, std::strlen(found.data() + k.at) + 1);
}

void PoolInNameOrder(Listing& l, const std::string& found, std::vector<NameKey>& keys) {
    SortKeys(found, keys);
    AppendInOrder(l.names, found, keys);
}

// The directory of fd read through a handle of its own; 0 or the errno.
int ReadDirectory(int fd, std::string& found, std::vector<NameKey>& keys, std::vector<uint8_t>* types) {
    const int scanFd = kernel.openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = scanFd < 0 ? nullptr : kernel.fdopendir(scanFd);
    if (d == nullptr) {
        const int err = errno;
        if (scanFd >= 0) kernel.close(scanFd);
        return err;
    }
    const int err = ReadNames(d, found, keys, types);
    kernel.closedir(d);
    return err;
}

// statx of every name of the pool from start, in its order; an entry that
// vanished since the directory was read is left out, any other failure
// stops there: its errno, or 0.
int StatEntries(Listing& l, int dirFd, size_t start, size_t count, const FileIdentity& directory,
                std::string_view prefix, const OwnExecutable& own, const Listing::Judge& judge) {
    l.ReserveEntries(count);
    struct statx sx {};
    for (size_t at = start; at < l.names.size();) {
        const char* name = l.names.data() + at;
        const size_t length = std::strlen(name);
        if (kernel.statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) == 0) {
            l.AddEntry(static_cast<uint32_t>(at), length, IdentityOf(sx), directory, prefix, own, judge);
        } else if (errno != ENOENT) {
            const int err = errno;
            if (err != EACCES) l.failedName = std::string(prefix) + name;  // else the directory is to blame
            return err;
        }
        at += length + 1;
    }
    return 0;
}

}  // namespace

FileIdentity IdentityOf(const struct statx& sx) {
    FileIdentity id;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    id.size = static_cast<int64_t>(sx.stx_size);
    id.mtimeSec = sx.stx_mtime.tv_sec;
    id.mtimeNsec = sx.stx_mtime.tv_nsec;
    id.ctimeSec = sx.stx_ctime.tv_sec;
    id.ctimeNsec = sx.stx_ctime.tv_nsec;
    id.owner = sx.stx_uid;
    id.links = sx.stx_nlink;
    id.mode = sx.stx_mode;
    id.blocks = sx.stx_blocks;
    const uint64_t known = sx.stx_attributes_mask & sx.stx_attributes;
    id.appendOnly = (known & STATX_ATTR_APPEND) != 0;
    id.locked = id.appendOnly || (known & STATX_ATTR_IMMUTABLE) != 0;
    id.mountRoot = (known & STATX_ATTR_MOUNT_ROOT) != 0;
    id.mountKnown = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    return id;
}

bool StatName(int dirFd, const char* name, FileIdentity& id) {
    struct statx sx {};
    if (kernel.statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) != 0)
        return false;
    id = IdentityOf(sx);
    return true;
}

uint32_t IdentityDigest(const FileIdentity& id) {
    uint64_t h = Mixed(0, static_cast<uint64_t>(id.dev));
    h = Mixed(h, static_cast<uint64_t>(id.ino));
    h = Mixed(h, static_cast<uint64_t>(id.mode & S_IFMT));
    h = Mixed(h, static_cast<uint64_t>(id.ctimeSec));
    h = Mixed(h, id.ctimeNsec);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

int64_t Listing::Seconds(const ListedEntry& e) const {
    if (e.far) return e.stamp;
    const int64_t s = e.stamp / kNanoseconds;
    return e.stamp % kNanoseconds < 0 ? s - 1 : s;
}

uint32_t Listing::Nanoseconds(const ListedEntry& e) const {
    if (e.far) {
        const auto it = farNanoseconds.find(e.nameAt);
        return it == farNanoseconds.end() ? 0 : it->second;
    }
    const int64_t r = e.stamp % kNanoseconds;
    return static_cast<uint32_t>(r < 0 ? r + kNanoseconds : r);
}

bool Listing::SameFile(const ListedEntry& listed, const FileIdentity& now) const {
    return Seconds(listed) == now.mtimeSec && Nanoseconds(listed) == now.mtimeNsec && listed.size == now.size &&
           listed.digest == IdentityDigest(now);
}

void Listing::Relist(ListedEntry& e, const FileIdentity& now) {
    e.far = now.mtimeSec < kNearestSecond || now.mtimeSec > kFarthestSecond;
    e.stamp = e.far ? now.mtimeSec : now.mtimeSec * kNanoseconds + now.mtimeNsec;
    if (e.far) farNanoseconds[e.nameAt] = now.mtimeNsec;
    e.size = now.size;
    e.digest = IdentityDigest(now);
}

std::shared_ptr<Listing> Listing::Read(int dirFd, const OwnExecutable& own, const Judge& judge) {
    auto l = std::make_shared<Listing>();
    l->dirFd = dirFd;
    struct statx sx {};
    if (kernel.statx(dirFd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) != 0) {
        l->failure = errno;
        return l;
    }
    l->directory = IdentityOf(sx);
    // A directory removed while it was open (the working directory of a
    // shell, say) still reads, as empty: it is no directory to report on.
    if (l->directory.links == 0) {
        l->failure = ENOENT;
        return l;
    }
    l->failure = l->Append(dirFd, l->directory, "", own, judge);
    return l;
}

int Listing::Append(int fd, const FileIdentity& dir, std::string_view prefix, const OwnExecutable& own,
                    const Judge& judge) {
    const Mark mark = MarkNow();
    // The names first, then each one's statx in name order: the entries
    // come out sorted, their names in one pool in the same order.
    size_t count = 0;
    {
        std::string found;
        std::vector<NameKey> keys;
        if (const int err = ReadDirectory(fd, found, keys, nullptr); err != 0) return err;
        PoolInNameOrder(*this, found, keys);
        count = keys.size();
    }  // gone before the entries take their room
    if (const int err = StatEntries(*this, fd, mark.names, count, dir, prefix, own, judge); err != 0) {
        Undo(mark);
        return err;
    }
    CloseNames();
    return 0;
}

int Listing::ReadSortedNames(int fd, std::string& pool, std::vector<uint8_t>& types) {
    std::string found;
    std::vector<NameKey> keys;
    std::vector<uint8_t> given;
    if (const int err = ReadDirectory(fd, found, keys, &given); err != 0) return err;
    // The names lie in found in the order the directory gave them, which
    // their places there keep after the keys are sorted.
    std::vector<uint32_t> places(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) places[i] = keys[i].at;
    SortKeys(found, keys);
    pool.clear();
    AppendInOrder(pool, found, keys);
    types.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        types[i] = given[static_cast<size_t>(std::lower_bound(places.begin(), places.end(), keys[i].at) -
                                             places.begin())];
    return 0;
}

Listing::Mark Listing::MarkNow() const { return Mark{entries.size(), names.size(), linked.size(), ownIndex}; }

void Listing::Undo(const Mark& mark) {
    entries.resize(mark.entries);
    names.resize(mark.names);
    linked.resize(mark.linked);
    ownIndex = mark.own;
    const size_t firstName = mark.names;
    std::erase_if(farNanoseconds, [firstName](const auto& far) { return far.first >= firstName; });
}

size_t Listing::TakeNames(const std::string& pool) {
    const size_t at = names.size();
    const size_t wanted = at + pool.size() + kQuickName;
    if (wanted > names.capacity()) names.reserve(std::max(wanted, 2 * names.capacity()));
    names.append(pool);
    return at;
}

void Listing::ReserveEntries(size_t count) {
    // Geometric growth over the directories of a tree: an exact reserve
    // for each would copy every entry so far once per directory.
    const size_t wanted = entries.size() + count;
    if (wanted > entries.capacity()) entries.reserve(std::max(wanted, 2 * entries.capacity()));
}

void Listing::CloseNames() { names.append(kQuickName, '\0'); }

Listing::Listing() = default;

Listing::~Listing() {
    if (dirFd >= 0) kernel.close(dirFd);
}

long Listing::FindListed(std::string_view path) const {
    const char* pool = names.data();
    size_t from = 0, to = entries.size();
    std::string_view name = path;
    if (tree && !tree->Range(path, name, from, to)) return -1;
    const auto first = entries.begin() + static_cast<long>(from), end = entries.begin() + static_cast<long>(to);
    const auto it = std::lower_bound(first, end, name,
                                     [pool](const ListedEntry& e, std::string_view n) {
                                         return CompareNames(pool + e.nameAt, e.nameLength, n.data(), n.size()) < 0;
                                     });
    if (it == end || HostName(*it) != name) return -1;
    return static_cast<long>(it - entries.begin());
}

std::string Listing::PathOf(const ListedEntry& e) const {
    if (!tree) return std::string(HostName(e));
    return tree->PrefixOf(IndexOf(e)) + std::string(HostName(e));
}

bool Listing::PathIs(const ListedEntry& e, std::string_view path) const {
    if (!tree) return HostName(e) == path;
    const std::string& prefix = tree->PrefixOf(IndexOf(e));
    return path.size() == prefix.size() + e.nameLength &&
           std::memcmp(path.data(), prefix.data(), prefix.size()) == 0 &&
           std::memcmp(path.data() + prefix.size(), NameOf(e), e.nameLength) == 0;
}

int Listing::DirectoryFdOf(const ListedEntry& e) { return tree ? tree->FdOf(IndexOf(e)) : dirFd; }

const FileIdentity& Listing::DirectoryOf(const ListedEntry& e) const {
    return tree ? tree->IdentityOf(IndexOf(e)) : directory;
}

long Listing::Find(std::string_view name) const {
    const long i = FindListed(name);
    if (i < 0 || entries[static_cast<size_t>(i)].own || entries[static_cast<size_t>(i)].erased) return -1;
    return i;
}

LinkedName* Listing::LinkedOf(size_t index) {
    if (!entries[index].linked) return nullptr;
    const auto it = std::lower_bound(linked.begin(), linked.end(), index,
                                     [](const LinkedName& n, size_t i) { return n.index < i; });
    return it != linked.end() && it->index == index ? &*it : nullptr;
}

}  // namespace kova::host
