// The DOS view of Linux files (see dos_view.h).
#include "platform/linux/files/dos_view.h"

#include <sys/stat.h>

#include <cerrno>

namespace kova::host {

// Pure conversions from Linux stat values and errno codes to DOS terms, with no state kept between
// calls. A mode first becomes a FileKind, and that kind then steers both the attribute byte and
// the erasable byte count. The cluster and error conversions stand alone.
FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    return FileKind::Other;
}

uint8_t DosAttributes(FileKind kind, mode_t mode, std::string_view name) {
    uint8_t attr = 0;
    switch (kind) {
        case FileKind::Regular:
            attr = kAttrArchive;
            // One write bit for owner, group or others is enough to stay writable: 0444 gives
            // read-only, 0464 does not.
            if ((mode & 0222) == 0) attr |= kAttrReadOnly;
            break;
        case FileKind::Directory: attr = kAttrDirectory; break;
        case FileKind::SymbolicLink:
        case FileKind::Other: attr = kAttrSystem; break;
    }
    const bool dotEntry = name == "." || name == "..";
    if (!dotEntry && !name.empty() && name[0] == '.') attr |= kAttrHidden;
    return attr;
}

int64_t ErasableBytes(FileKind kind, uint64_t blocks, uint32_t links) {
    constexpr uint64_t kBlock = 512;
    // The largest block count whose product with 512 still fits int64_t, 2^54 - 1. The cap is
    // applied before the multiplication, which could otherwise overflow.
    constexpr uint64_t kMostBlocks = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / kBlock;
    if (kind != FileKind::Regular || links > 1) return 0;
    return static_cast<int64_t>(blocks > kMostBlocks ? kMostBlocks : blocks) * static_cast<int64_t>(kBlock);
}

AllocationData DosAllocation(unsigned long blockSize) {
    constexpr unsigned long kSector = 512, kLargestCluster = 32768;
    AllocationData a;
    if (blockSize == 0) return a;
    // A block below 512 bytes becomes one sector of its own size, because dividing it by kSector
    // would give a cluster of 0 sectors.
    if (blockSize < kSector) {
        a.SectorsPerCluster = 1;
        a.BytesPerSector = static_cast<uint16_t>(blockSize);
        return a;
    }
    // The cap also keeps the sector count within its 8 bits: 32768 gives 64 sectors, 4096 gives 8.
    const unsigned long cluster = blockSize > kLargestCluster ? kLargestCluster : blockSize;
    a.BytesPerSector = kSector;
    a.SectorsPerCluster = static_cast<uint8_t>(cluster / kSector);
    return a;
}

uint16_t DosErrorOf(int err) {
    constexpr uint16_t kWriteProtected = kDosCriticalBase + 0;
    constexpr uint16_t kNotReady = kDosCriticalBase + 2;
    constexpr uint16_t kGeneralFailure = kDosCriticalBase + 12;
    switch (err) {
        case 0: return kDosOk;
        case ENOENT: return kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG: return kDosPathNotFound;
        case EMFILE:
        case ENFILE: return kDosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case ETXTBSY:
        case EBUSY:
        case EISDIR:
        case ELOOP:
        case EEXIST: return kDosAccessDenied;
        case EBADF: return kDosInvalidHandle;
        case EROFS: return kWriteProtected;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM: return kNotReady;
        default: return kGeneralFailure;
    }
}

}  // namespace kova::host
