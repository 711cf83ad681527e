// The DOS view of Linux files (see dos_view.h).
#include "platform/host/dos_view.h"

#include <sys/stat.h>

#include <cerrno>

namespace kova::host {
namespace {

// Translates host file facts into DOS terms by fixed rules, with no state between calls. The kind
// taken from a mode decides both the attribute byte and whether erasing frees any space. Values
// beyond what DOS can express are clamped to the nearest limit, and an errno without a case of its
// own becomes a general failure.
constexpr int kFirstYear = 1980;
// The packed stamp has seven bits for the year, counted from 1980: 1980 + 127 = 2107.
constexpr int kLastYear = 2107;

uint32_t Pack(int year, int month, int day, int hour, int min, int sec) {
    FileStamp s;
    s.Year = static_cast<uint16_t>(year);
    s.Month = static_cast<uint16_t>(month);
    s.Day = static_cast<uint16_t>(day);
    s.Hour = static_cast<uint16_t>(hour);
    s.Min = static_cast<uint16_t>(min);
    s.Sec = static_cast<uint16_t>(sec);
    return PackStamp(s);
}

}  // namespace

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
            // Only the mode bits count, not who is asking: 0444 is read-only, while 0644 is not,
            // even for a user who may not write the file.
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

uint32_t DosStamp(time_t mtime) {
    struct tm tm {};
    if (localtime_r(&mtime, &tm) == nullptr)
        return mtime < 0 ? Pack(kFirstYear, 1, 1, 0, 0, 0) : Pack(kLastYear, 12, 31, 23, 59, 58);
    // Widened before the addition, since tm_year near the top of int would overflow.
    const long year = static_cast<long>(tm.tm_year) + 1900;
    if (year < kFirstYear) return Pack(kFirstYear, 1, 1, 0, 0, 0);
    if (year > kLastYear) return Pack(kLastYear, 12, 31, 23, 59, 58);
    // Seconds are stored halved, so 37 becomes 36. A leap second of 60 would give 30, one past the
    // highest valid value of 29.
    const int sec = tm.tm_sec > 59 ? 58 : tm.tm_sec / 2 * 2;  // a leap second counts as :58
    return Pack(static_cast<int>(year), tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, sec);
}

int64_t ErasableBytes(FileKind kind, uint64_t blocks, uint32_t links) {
    constexpr uint64_t kBlock = 512;
    // The cap comes before the multiplication, which could otherwise exceed int64_t; the largest
    // result is 512 below 2 to the power 63.
    constexpr uint64_t kMostBlocks = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / kBlock;
    if (kind != FileKind::Regular || links > 1) return 0;
    return static_cast<int64_t>(blocks > kMostBlocks ? kMostBlocks : blocks) * static_cast<int64_t>(kBlock);
}

AllocationData DosAllocation(unsigned long blockSize) {
    constexpr unsigned long kSector = 512, kLargestCluster = 32768;
    AllocationData a;
    if (blockSize == 0) return a;
    if (blockSize < kSector) {
        a.SectorsPerCluster = 1;
        a.BytesPerSector = static_cast<uint16_t>(blockSize);
        return a;
    }
    // The cap also keeps the sector count within its byte: 32768 / 512 is 64, while an uncapped
    // 131072 would give 256 and wrap to 0.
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

std::string DosDirectoryText(const std::string& hostPath) {
    std::string t = "Z:";
    for (char c : hostPath) t += c == '/' ? '\\' : c;
    // A trailing separator goes, so "/a/" gives "Z:\a", but the three characters of the root "Z:\"
    // stay. An empty path is still "Z:" here and gains its backslash below.
    if (t.size() > 3 && t.back() == '\\') t.pop_back();
    if (t.size() == 2) t += '\\';
    return t;
}

}  // namespace kova::host
