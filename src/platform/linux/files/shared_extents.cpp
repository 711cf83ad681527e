// Shared blocks (see shared_extents.h).
#include "platform/linux/files/shared_extents.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// The statfs types (linux/magic.h) of the file systems that share blocks.
constexpr int64_t kBtrfs = 0x9123683E;
constexpr int64_t kXfs = 0x58465342;
constexpr int64_t kBcachefs = static_cast<int64_t>(0xCA451A4E);
constexpr int64_t kOcfs2 = 0x7461636F;
constexpr int64_t kZfs = 0x2FC12FC1;

// Extents asked for at a time.
constexpr unsigned kExtentsPerCall = 64;

// The request and the room for its answer, in one block as the kernel
// takes them.
constexpr size_t kMapBytes = sizeof(struct fiemap) + kExtentsPerCall * sizeof(struct fiemap_extent);
alignas(struct fiemap) unsigned char mapBytes[kMapBytes];

}  // namespace

SharingCheck SharingOfType(int64_t type) {
    if (type == kBtrfs || type == kXfs || type == kBcachefs || type == kOcfs2) return SharingCheck::Checked;
    if (type == kZfs) return SharingCheck::Unchecked;
    return SharingCheck::CannotShare;
}

SharingCheck SharingOf(int dirFd) {
    struct statfs fs {};
    if (kernel.fstatfs(dirFd, &fs) != 0) return SharingCheck::CannotShare;
    return SharingOfType(static_cast<int64_t>(static_cast<uint32_t>(fs.f_type)));
}

int64_t SharedBytesOf(int dirFd, const char* name) {
    const int fd = kernel.openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    auto* map = reinterpret_cast<struct fiemap*>(mapBytes);
    int64_t shared = 0;
    uint64_t start = 0;
    for (;;) {
        std::memset(mapBytes, 0, kMapBytes);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtentsPerCall;
        if (kernel.ioctl_fiemap(fd, FS_IOC_FIEMAP, map) != 0) {
            const int err = errno;
            kernel.close(fd);
            // A file system that does not answer says nothing of any file;
            // a file that fails alone counts in full.
            return err == EOPNOTSUPP || err == ENOTTY ? -1 : shared;
        }
        const unsigned mapped = std::min(map->fm_mapped_extents, kExtentsPerCall);
        if (mapped == 0) break;
        bool last = false;
        for (unsigned i = 0; i < mapped; ++i) {
            const struct fiemap_extent& x = map->fm_extents[i];
            if ((x.fe_flags & FIEMAP_EXTENT_SHARED) != 0) shared += static_cast<int64_t>(x.fe_length);
            last = last || (x.fe_flags & FIEMAP_EXTENT_LAST) != 0;
            start = x.fe_logical + x.fe_length;
        }
        if (last) break;
    }
    kernel.close(fd);
    return shared;
}

std::string SharedBlocksRemark(SharingCheck sharing, int64_t sharedBytes) {
    if (sharing == SharingCheck::Unchecked)
        return ">>> The file system does not say which blocks its files share: what erasing frees is unchecked.";
    if (sharing != SharingCheck::Checked || sharedBytes <= 0) return {};
    return ">>> " + std::to_string(sharedBytes) +
           " bytes of these files are shared with other files and count as nothing until every copy is gone.";
}

void TakeOffSharedBlocks(Listing& l) {
    if (l.sharing != SharingCheck::Checked) return;
    for (ListedEntry& e : l.entries) {
        if (!e.takesPart || !e.counts || e.blocks == 0) continue;
        const int dirFd = l.DirectoryFdOf(e);  // in a tree, the file's own directory
        const int64_t shared = dirFd < 0 ? -1 : SharedBytesOf(dirFd, l.NameOf(e));
        if (shared < 0) {
            l.sharing = SharingCheck::Unchecked;
            l.sharedOf.clear();
            l.sharedBytes = 0;
            return;
        }
        if (shared == 0) continue;
        const int64_t taken = std::min(shared, e.Erasable());
        l.sharedOf[e.nameAt] = taken;
        l.sharedBytes += taken;
    }
}

}  // namespace kova::host
