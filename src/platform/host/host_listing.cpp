// A directory read once (see host_listing.h).
#include "platform/host/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/dos_view.h"

namespace kova::host {
namespace {

// Compares unsigned bytes, a name before any longer one it begins: "AB" before "ABC". Read sorts
// and Find searches with this; if their orders differed, the binary search would miss names.
int CompareNames(const char* a, size_t aLength, const char* b, size_t bLength) {
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0) return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

void Add(Listing& l, const char* name, const struct statx& sx, const OwnExecutable& own) {
    ListedEntry e;
    e.id = IdentityOf(sx);
    const FileKind kind = KindOf(e.id.mode);
    const size_t length = std::strlen(name);
    e.attr = DosAttributes(kind, e.id.mode, std::string_view(name, length));
    e.time = e.id.mtimeSec;
    e.own = own.known && kind == FileKind::Regular && e.id.dev == own.dev && e.id.ino == own.ino;
    // The running program is never erased: what it takes is what counts.
    e.allocated = ErasableBytes(kind, sx.stx_blocks, 1);
    e.erasable = ErasableBytes(kind, sx.stx_blocks, e.own ? 1 : sx.stx_nlink);
    // Kept as an offset, since the pool may move as it grows. The append below also copies the
    // closing NUL, which nameLength leaves out: after "a.txt" at 0 the next name starts at 6.
    e.nameAt = static_cast<uint32_t>(l.names.size());
    e.nameLength = static_cast<uint16_t>(length);
    l.names.append(name, length + 1);
    l.entries.push_back(e);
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
    // A bit counts only where the mask says it is supported; elsewhere it reads as unset. For
    // mount roots, mountKnown tells "no" from "cannot be told".
    const uint64_t known = sx.stx_attributes_mask & sx.stx_attributes;
    id.appendOnly = (known & STATX_ATTR_APPEND) != 0;
    id.locked = id.appendOnly || (known & STATX_ATTR_IMMUTABLE) != 0;
    id.mountRoot = (known & STATX_ATTR_MOUNT_ROOT) != 0;
    id.mountKnown = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    return id;
}

// Owner, links and permission bits are not compared, but changing them moves the ctime, so a chmod
// after the listing also makes the answer false.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.dev == b.dev && a.ino == b.ino && (a.mode & S_IFMT) == (b.mode & S_IFMT) && a.size == b.size &&
           a.mtimeSec == b.mtimeSec && a.mtimeNsec == b.mtimeNsec && a.ctimeSec == b.ctimeSec &&
           a.ctimeNsec == b.ctimeNsec;
}

bool StatName(int dirFd, const char* name, FileIdentity& id) {
    struct statx sx {};
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) != 0) return false;
    id = IdentityOf(sx);
    return true;
}

// The listing owns dirFd from the start, so its destructor closes it after the early returns too.
// When reading fails partway, failure is set and entries holds only what came before.
std::shared_ptr<Listing> Listing::Read(int dirFd, const OwnExecutable& own) {
    auto l = std::make_shared<Listing>();
    l->dirFd = dirFd;
    struct statx sx {};
    if (statx(dirFd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) != 0) {
        l->failure = errno;
        return l;
    }
    l->directory = IdentityOf(sx);
    // The scan gets a handle of its own, because closedir closes it while dirFd must stay open for
    // the listing.
    const int scanFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = scanFd < 0 ? nullptr : fdopendir(scanFd);
    if (dir == nullptr) {
        l->failure = errno;
        if (scanFd >= 0) close(scanFd);
        return l;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, and a
        // statx of an earlier round may have left ENOENT in it.
        errno = 0;
        const dirent* d = readdir(dir);
        if (d == nullptr) {
            l->failure = errno;
            break;
        }
        // The directory and its parent are not entries of their own here:
        // nothing the program looks for is ever either.
        if (d->d_name[0] == '.' && (d->d_name[1] == '\0' || (d->d_name[1] == '.' && d->d_name[2] == '\0')))
            continue;
        if (statx(dirFd, d->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) != 0) {
            if (errno == ENOENT) continue;  // gone since the directory was read
            l->failure = errno;
            if (errno != EACCES) l->failedName = d->d_name;  // else the directory is to blame
            break;
        }
        Add(*l, d->d_name, sx, own);
    }
    closedir(dir);
    // Taken once the last name is in, as an append could move the pool. The sort moves entries
    // only, so each nameAt stays right.
    const char* pool = l->names.data();
    std::sort(l->entries.begin(), l->entries.end(), [pool](const ListedEntry& x, const ListedEntry& y) {
        return CompareNames(pool + x.nameAt, x.nameLength, pool + y.nameAt, y.nameLength) < 0;
    });
    // Must follow the sort, which changes the indexes; of several links to the program here, the
    // first in name order is taken.
    for (size_t i = 0; i < l->entries.size() && l->ownIndex < 0; ++i)
        if (l->entries[i].own) l->ownIndex = static_cast<long>(i);
    l->names.append(kQuickName, '\0');
    return l;
}

Listing::~Listing() {
    if (dirFd >= 0) close(dirFd);
}

long Listing::Find(std::string_view name) const {
    const char* pool = names.data();
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [pool](const ListedEntry& e, std::string_view n) {
                                         return CompareNames(pool + e.nameAt, e.nameLength, n.data(), n.size()) < 0;
                                     });
    // lower_bound stops at the first name not below the one sought: "b" among "a" and "c" lands on
    // "c", so the name must still be compared.
    if (it == entries.end() || HostName(*it) != name || it->own || it->erased) return -1;
    return static_cast<long>(it - entries.begin());
}

}  // namespace kova::host
