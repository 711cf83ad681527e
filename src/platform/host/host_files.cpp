// DOS file services over Linux directories (see host_files.h).
#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host/dos_view.h"
#include "platform/host/host_paths.h"
#include "platform/wildcard.h"

namespace kova::host {
namespace {

constexpr uint8_t kHiddenSystemDirVolume = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;
constexpr uint8_t kFixedBits = kAttrDirectory | kAttrVolume;
constexpr const char* kDosAttribName = "user.DOSATTRIB";
constexpr size_t kQuickName = 32;

std::string ToString(const Text& t) { return std::string(t.data, t.len); }

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool SameCaseless(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperCaseChar(x) == UpperCaseChar(y);
           });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    return FileKind::Other;
}

// user.DOSATTRIB of a name in the directory, read without following a link
// through the directory's handle. unsupported turns true when the file
// system keeps no such attributes, so the rest of the scan stops asking.
std::optional<uint8_t> ReadDosAttrib(const std::string& dirPrefix, const std::string& name,
                                     bool& unsupported) {
    const std::string path = dirPrefix + name;
    std::vector<char> buf(256);
    ssize_t n = lgetxattr(path.c_str(), kDosAttribName, buf.data(), buf.size());
    if (n < 0 && errno == ERANGE) {
        const ssize_t need = lgetxattr(path.c_str(), kDosAttribName, nullptr, 0);
        if (need > 0) {
            buf.resize(static_cast<size_t>(need));
            n = lgetxattr(path.c_str(), kDosAttribName, buf.data(), buf.size());
        }
    }
    if (n < 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP) unsupported = true;
        return std::nullopt;
    }
    return ParseDosAttrib(buf.data(), static_cast<size_t>(n));
}

}  // namespace

Listing::~Listing() {
    if (dirFd >= 0) close(dirFd);
}

HostFiles::HostFiles(int cwdFd, dev_t ownDev, ino_t ownIno)
    : cwdFd_(cwdFd), ownDev_(ownDev), ownIno_(ownIno) {}

// ---- listings ----------------------------------------------------------

std::shared_ptr<Listing> HostFiles::ReadListing(int dirFd) {
    auto listing = std::make_shared<Listing>();
    listing->dirFd = dirFd;
    struct stat ds {};
    if (fstat(dirFd, &ds) == 0) {
        listing->dev = ds.st_dev;
        listing->ino = ds.st_ino;
    }
    const int scanFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = scanFd < 0 ? nullptr : fdopendir(scanFd);
    if (dir == nullptr) {
        if (scanFd >= 0) close(scanFd);
        return listing;
    }
    // Attributes are read by a path through the directory's handle, or
    // plainly by name in the current directory, which is the same
    // directory (the process never changes it) and cheaper to reach.
    const bool current = dirFd == cwdFd_;
    const std::string prefix = current ? "" : "/proc/self/fd/" + std::to_string(dirFd) + "/";
    bool noAttribs = !current && access("/proc/self/fd", F_OK) != 0;
    std::vector<ListedFile> found;
    while (const dirent* d = readdir(dir)) {
        ListedFile f;
        f.hostName = d->d_name;
        if (fstatat(dirFd, d->d_name, &f.seen, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
        found.push_back(std::move(f));
    }
    closedir(dir);
    std::vector<size_t> order(found.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return found[x].hostName < found[y].hostName; });
    listing->entries.reserve(found.size());
    listing->files.reserve(found.size());
    for (size_t i : order) {
        ListedFile& f = found[i];
        HostFacts facts;
        facts.kind = KindOf(f.seen.st_mode);
        facts.mode = f.seen.st_mode;
        facts.name = f.hostName;
        // The hidden and system bits only ever decide whether a file that
        // is otherwise ordinary takes part; nothing else needs asking.
        const bool ordinary = facts.kind == FileKind::Regular && f.hostName[0] != '.' &&
                              AddressableName(f.hostName);
        if (!noAttribs && ordinary) facts.dosAttrib = ReadDosAttrib(prefix, f.hostName, noAttribs);
        Listed e;
        e.attr = DosAttributes(facts);
        e.time = DosStamp(f.seen.st_mtim.tv_sec);
        e.size = facts.kind == FileKind::Directory ? 0 : DosSize(f.seen.st_size);
        e.own = facts.kind == FileKind::Regular && f.seen.st_dev == ownDev_ && f.seen.st_ino == ownIno_;
        const std::string_view name = e.own ? std::string_view(kOwnFileName) : std::string_view(f.hostName);
        e.nameAt = static_cast<uint32_t>(listing->names.size());
        e.nameLength = static_cast<uint8_t>(std::min<size_t>(name.size(), Text::kMax));
        listing->names.append(name.substr(0, e.nameLength));
        // The running program answers to KOVA.EXE even where a file of
        // that name lies beside it.
        if (e.own && listing->ownIndex < 0) listing->ownIndex = static_cast<long>(listing->entries.size());
        listing->entries.push_back(e);
        listing->files.push_back(std::move(f));
    }
    listing->names.append(kQuickName, '\0');
    return listing;
}

long Listing::Find(const std::string& name) const {
    if (name == kOwnFileName && ownIndex >= 0 && !entries[ownIndex].erased) return ownIndex;
    const auto it = std::lower_bound(files.begin(), files.end(), name,
                                     [](const ListedFile& f, const std::string& n) { return f.hostName < n; });
    if (it == files.end() || it->hostName != name) return -1;
    const size_t i = static_cast<size_t>(it - files.begin());
    return entries[i].own || entries[i].erased ? -1 : static_cast<long>(i);
}

std::shared_ptr<Listing> HostFiles::CurrentListing() {
    if (!cwd_ && cwdFd_ >= 0) cwd_ = ReadListing(cwdFd_);
    return cwd_;
}

// The listing of the directory part of a DOS path; the current directory's
// own when the path leads there.
std::shared_ptr<Listing> HostFiles::ListingOfDirectory(const std::string& dosPath, std::string& leaf,
                                                       uint16_t& error) {
    std::shared_ptr<Listing> cwd = CurrentListing();
    if (dosPath.find_first_of(":/\\") == std::string::npos) {  // a name in the current directory
        leaf = dosPath;
        error = cwd ? static_cast<uint16_t>(kDosOk) : static_cast<uint16_t>(kDosPathNotFound);
        return cwd;
    }
    const DosPath path = ParseDosPath(dosPath);
    error = path.error;
    leaf = path.leaf;
    if (error != kDosOk) return nullptr;
    if (!path.HasDirectory()) {
        if (!cwd) error = kDosPathNotFound;
        return cwd;
    }
    const int fd = OpenDirectoryOf(path, cwdFd_, error);
    if (fd < 0) return nullptr;
    struct stat ds {};
    if (cwd && fstat(fd, &ds) == 0 && ds.st_dev == cwd->dev && ds.st_ino == cwd->ino) {
        close(fd);
        return cwd;
    }
    return ReadListing(fd);
}

HostFiles::Found HostFiles::Locate(const Text& name) {
    Found f;
    // The engine names the entry a scan of the current directory has just
    // returned, most of the time: that one is found without a search.
    if (cwd_ && lastListing_ == cwd_.get() && lastIndex_ < cwd_->entries.size()) {
        const Listed& e = cwd_->entries[lastIndex_];
        if (!e.erased && e.nameLength == name.len &&
            std::memcmp(cwd_->names.data() + e.nameAt, name.data, name.len) == 0) {
            f.listing = cwd_;
            f.index = lastIndex_;
            return f;
        }
    }
    std::string leaf;
    f.listing = ListingOfDirectory(ToString(name), leaf, f.error);
    if (f.error != kDosOk) return f;
    if (leaf.empty() || HasWildcard(leaf)) {
        f.error = kDosFileNotFound;
        return f;
    }
    const Listing& l = *f.listing;
    const long exact = l.Find(leaf);
    if (exact >= 0) {
        f.index = static_cast<size_t>(exact);
        return f;
    }
    for (size_t i = 0; i < l.entries.size(); ++i) {
        if (!l.entries[i].erased && SameCaseless(l.DosName(i), leaf)) {
            f.index = i;
            return f;
        }
    }
    f.error = kDosFileNotFound;
    return f;
}

uint16_t HostFiles::Unchanged(const Listing& listing, size_t index, struct stat& now) const {
    const ListedFile& file = listing.files[index];
    if (fstatat(listing.dirFd, file.hostName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return DosErrorOf(errno);
    return SameFile(now, file.seen) ? kDosOk : kDosAccessDenied;
}

// ---- drive -------------------------------------------------------------

// The file system of the current directory; asked by name when the
// directory could not be opened (no read permission), which stat allows.
bool HostFiles::FileSystem(struct statvfs& vfs) const {
    return (cwdFd_ >= 0 ? fstatvfs(cwdFd_, &vfs) : statvfs(".", &vfs)) == 0;
}

AllocationData HostFiles::AllocationInfo() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return {};
    return DosAllocation(vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
}

int32_t HostFiles::DriveFreeBytes() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return -1;
    return DosSpace(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
}

int32_t HostFiles::DriveTotalBytes() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return -1;
    return DosSpace(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize);
}

Text HostFiles::CurrentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    Text t;
    if (getcwd(buf.data(), buf.size()) == nullptr) {
        t.Append("Z:\\");
        return t;
    }
    const std::string dos = DosDirectoryText(buf.data());
    t.Append(dos.data(), dos.size());
    return t;
}

// ---- scans -------------------------------------------------------------

namespace {

// Short names go as one fixed-size copy (the pool is padded for it), which
// is much faster than a copy of variable length.
inline void Fill(const Listing& l, const Listed& e, SearchEntry& entry) {
    entry.Attr = e.attr;
    entry.Time = e.time;
    entry.Size = e.size;
    const char* name = l.names.data() + e.nameAt;
    if (e.nameLength <= kQuickName)
        std::memcpy(entry.Name.data, name, kQuickName);
    else
        std::memcpy(entry.Name.data, name, e.nameLength);
    entry.Name.len = e.nameLength;
}

}  // namespace

bool HostFiles::NextMatch(const Scan& scan, uint32_t& position, SearchEntry& entry) {
    const Listing& l = *scan.listing;
    const size_t count = l.entries.size();
    for (size_t i = position; i < count; ++i) {
        const Listed& e = l.entries[i];
        if (e.erased || (e.attr & kHiddenSystemDirVolume & ~scan.mask) != 0) continue;
        if (!scan.everyName && !MatchesWildcard(scan.pattern.data(), scan.pattern.size(),
                                                l.names.data() + e.nameAt, e.nameLength, NameRules::Long))
            continue;
        Fill(l, e, entry);
        position = static_cast<uint32_t>(i + 1);
        lastListing_ = &l;
        lastIndex_ = i;
        return true;
    }
    position = static_cast<uint32_t>(count);
    return false;
}

void HostFiles::FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) {
    std::string leaf;
    std::shared_ptr<Listing> listing = ListingOfDirectory(ToString(pattern), leaf, lastError_);
    if (lastError_ != kDosOk) return;
    if (leaf.empty()) {
        lastError_ = kDosFileNotFound;
        return;
    }
    // Scans of one pattern share a record; where each stands is kept in
    // the entry's scan state.
    uint32_t id = 0;
    while (id < scans_.size() &&
           !(scans_[id].listing == listing && scans_[id].pattern == leaf && scans_[id].mask == mask))
        ++id;
    if (id == scans_.size()) scans_.push_back(Scan{listing, leaf, leaf == "*.*", mask});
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
    if (scan.everyName && position < l.entries.size()) {
        const Listed& e = l.entries[position];
        if (!e.erased && (e.attr & kHiddenSystemDirVolume & ~scan.mask) == 0) {
            Fill(l, e, entry);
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

// ---- attributes --------------------------------------------------------

uint16_t HostFiles::GetAttributes(const Text& name) {
    const Found f = Locate(name);
    lastError_ = f.error;
    return f.error == kDosOk ? f.listing->entries[f.index].attr : 0;
}

// The archive, hidden and system bits live in memory for the run; only a
// change of the read-only bit would reach the disk (the program never makes
// one), and only after the check that the file is the one listed.
void HostFiles::SetAttributes(const Text& name, uint16_t attr) {
    const Found f = Locate(name);
    lastError_ = f.error;
    if (f.error != kDosOk) return;
    Listed& e = f.listing->entries[f.index];
    ListedFile& file = f.listing->files[f.index];
    const uint8_t wanted = static_cast<uint8_t>((attr & 0xFF & ~kFixedBits) | (e.attr & kFixedBits));
    if (((wanted ^ e.attr) & kAttrReadOnly) != 0 && S_ISREG(file.seen.st_mode)) {
        struct stat now {};
        lastError_ = Unchanged(*f.listing, f.index, now);
        if (lastError_ != kDosOk) return;
        const mode_t mode = (wanted & kAttrReadOnly) ? (now.st_mode & 07777 & ~0222)
                                                     : ((now.st_mode & 07777) | S_IWUSR);
        if (fchmodat(f.listing->dirFd, file.hostName.c_str(), mode, 0) != 0) {
            lastError_ = DosErrorOf(errno);
            return;
        }
        file.seen.st_mode = (file.seen.st_mode & S_IFMT) | mode;
    }
    e.attr = wanted;
}

// ---- open, size, close, erase ------------------------------------------

FileHandle HostFiles::OpenExisting(const Text& name) {
    const Found f = Locate(name);
    if (f.error != kDosOk) {
        Fail(f.error);
        return kNoFile;
    }
    const Listed& e = f.listing->entries[f.index];
    const ListedFile& file = f.listing->files[f.index];
    struct stat now {};
    uint16_t code = S_ISREG(file.seen.st_mode) ? Unchanged(*f.listing, f.index, now)
                                               : static_cast<uint16_t>(kDosAccessDenied);
    // A file without a write permission bit is read-only, also for root.
    if (code == kDosOk && !e.own && (now.st_mode & 0222) == 0) code = kDosAccessDenied;
    if (code != kDosOk) {
        Fail(code);
        return kNoFile;
    }
    // The running program cannot be opened for writing on Linux; to the
    // DOS view it is an ordinary file, so it is opened for reading.
    const int access = e.own ? O_RDONLY : O_RDWR;
    const int fd = openat(f.listing->dirFd, file.hostName.c_str(),
                          access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Fail(DosErrorOf(errno));
        return kNoFile;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !SameFile(opened, file.seen)) {
        close(fd);
        Fail(kDosAccessDenied);
        return kNoFile;
    }
    FileHandle h = 5;
    while (files_.count(h) != 0) ++h;
    if (h == kNoFile) {
        close(fd);
        Fail(kDosTooManyOpenFiles);
        return kNoFile;
    }
    files_[h] = OpenFile{fd};
    return h;
}

int32_t HostFiles::FileSizeOf(FileHandle file) {
    const auto it = files_.find(file);
    if (it == files_.end()) {
        Fail(kDosInvalidHandle);
        return 0;
    }
    struct stat st {};
    if (fstat(it->second.fd, &st) != 0) {
        Fail(DosErrorOf(errno));
        return 0;
    }
    return DosSize(st.st_size);
}

void HostFiles::CloseFile(FileHandle file) {
    const auto it = files_.find(file);
    if (it == files_.end()) {
        Fail(kDosInvalidHandle);
        return;
    }
    const int fd = it->second.fd;
    files_.erase(it);
    if (close(fd) != 0 && errno != EINTR) Fail(DosErrorOf(errno));
}

void HostFiles::EraseFile(const Text& name) {
    const Found f = Locate(name);
    if (f.error != kDosOk) {
        Fail(f.error);
        return;
    }
    Listing& l = *f.listing;
    Listed& e = l.entries[f.index];
    const ListedFile& file = l.files[f.index];
    if (!S_ISREG(file.seen.st_mode) || e.own) {
        Fail(kDosAccessDenied);
        return;
    }
    // No unlink-if-unchanged exists: the check comes right before the
    // request, so the window is as small as it can be.
    struct stat now {};
    uint16_t code = Unchanged(l, f.index, now);
    if (code == kDosOk && (now.st_mode & 0222) == 0) code = kDosAccessDenied;
    if (code == kDosOk && unlinkat(l.dirFd, file.hostName.c_str(), 0) != 0) code = DosErrorOf(errno);
    if (code != kDosOk) {
        Fail(code);
        return;
    }
    e.erased = true;
}

uint16_t HostFiles::TakeIoResult() {
    const uint16_t r = ioResult_;
    ioResult_ = kDosOk;
    return r;
}

}  // namespace kova::host
