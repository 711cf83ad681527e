// DOS file services over Linux directories (see host_files.h).
#include "platform/host/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/dos_rules.h"
#include "platform/host/files/dos_view.h"
#include "platform/host/files/mount_point.h"
#include "platform/host/files/take_part.h"
#include "platform/host/files/unlink_rule.h"

namespace kova::host {
namespace {

constexpr FileHandle kFirstHandle = 5;

}  // namespace

// Whether a scan returns the entry, its pattern aside.
bool HostFiles::Shows(const Scan& scan, const ListedEntry& e) {
    if (e.erased || e.own || !MatchesSearchMask(e.attr, scan.mask)) return false;
    return scan.writtenSizes || e.takesPart;
}

namespace {

std::string_view TextView(const Text& t) { return {t.data, t.len}; }

}  // namespace

HostFiles::HostFiles(int cwdFd, const OwnExecutable& own, RunScope scope)
    : cwdFd_(cwdFd),
      own_(own),
      scope_(std::move(scope)),
      started_(static_cast<int64_t>(time(nullptr))),
      user_(geteuid()),
      mayIgnoreOwnership_(HasOwnershipOverride()) {}

// ---- listings ----------------------------------------------------------

std::shared_ptr<Listing> HostFiles::CurrentListing() {
    if (cwd_) return cwd_;
    if (cwdFd_ < 0) {
        // Asked again to learn why the caller could not open it.
        cwdFd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (cwdFd_ < 0) {
            cwd_ = std::make_shared<Listing>();
            cwd_->failure = errno;
            return cwd_;
        }
    }
    TakePartFacts facts;
    facts.user = user_;
    facts.mayIgnoreOwnership = mayIgnoreOwnership_;
    facts.now = started_;
    facts.rules = scope_.rules;
    facts.mask = scope_.mask;
    if (!scope_.targetArgument.empty()) facts.targets = TargetFiles(scope_.targetArgument, cwdFd_);
    cwd_ = ReadTakingPart(cwdFd_, own_, facts);
    return cwd_;
}

bool HostFiles::CurrentDirectoryListed(std::string& what, int& err) {
    const Listing& l = *CurrentListing();
    if (l.failure == 0) return true;
    what = "cannot list the current directory";
    if (!l.failedName.empty()) what += " at \"" + PrintableName(l.failedName) + "\"";
    err = l.failure;
    return false;
}

// The listing of the directory a path names; the current directory's own
// when the path leads there.
std::shared_ptr<Listing> HostFiles::ListingOf(const ArgumentPath& path, uint16_t& error) {
    std::shared_ptr<Listing> cwd = CurrentListing();
    error = kDosOk;
    if (!path.hasDirectory) {
        if (cwd->failure != 0) error = kDosPathNotFound;
        return cwd;
    }
    const int fd = OpenDirectory(path.directory, cwdFd_, error);
    if (fd < 0) return nullptr;
    struct stat ds {};
    if (cwd->failure == 0 && fstat(fd, &ds) == 0 && ds.st_dev == cwd->directory.dev &&
        ds.st_ino == cwd->directory.ino) {
        close(fd);
        return cwd;
    }
    std::shared_ptr<Listing> other = Listing::Read(fd, own_);
    if (other->failure != 0) error = kDosPathNotFound;
    return other;
}

// The entry of the current directory a name stands for: the one a scan
// step or EntryAt has just given (the engine names it every time it treats
// a file), else the entry of exactly that name. The program's own file is
// never one; an erased file only where asked. -1 when there is none.
long HostFiles::IndexOfName(std::string_view name, bool erasedToo) const {
    const Listing& l = *cwd_;
    if (lastListing_ == &l && lastIndex_ < l.entries.size()) {
        const ListedEntry& e = l.entries[lastIndex_];
        if ((erasedToo || !e.erased) && !e.own && l.HostName(e) == name) return static_cast<long>(lastIndex_);
    }
    if (!erasedToo) return l.Find(name);
    const long i = l.FindListed(name);
    return i >= 0 && l.entries[static_cast<size_t>(i)].own ? -1 : i;
}

HostFiles::Found HostFiles::Locate(const Text& name) {
    Found f;
    const std::shared_ptr<Listing> cwd = CurrentListing();
    if (cwd->failure != 0) {
        f.error = kDosPathNotFound;
        return f;
    }
    const long i = IndexOfName(TextView(name), false);
    if (i < 0) {
        f.error = kDosFileNotFound;
        return f;
    }
    f.index = static_cast<size_t>(i);
    return f;
}

bool HostFiles::Unchanged(const ListedEntry& e, FileIdentity& now, uint16_t& code, std::string& cause) const {
    if (!StatName(cwd_->dirFd, cwd_->NameOf(e), now)) {
        code = DosErrorOf(errno);
        cause = std::strerror(errno);
        return false;
    }
    if (!cwd_->SameFile(e, now)) {
        code = kDosAccessDenied;
        cause = "changed since it was listed";
        return false;
    }
    return true;
}

void HostFiles::Refuse(const ListedEntry& e, uint16_t code, const std::string& cause) {
    Fail(code);
    notice_.Refused(cwd_->HostName(e), cause);
}

void HostFiles::WriteNotice(uint8_t code, int fd) const {
    const std::string line = notice_.LineFor(code);
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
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

ByteCount HostFiles::DriveFreeBytes() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return -1;
    return ToByteCount<ByteCount>(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
}

ByteCount HostFiles::DriveTotalBytes() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return -1;
    return ToByteCount<ByteCount>(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize);
}

// getcwd(3) with no buffer of ours finds the path of any length (past
// PATH_MAX it walks up the tree itself); a directory that has no path any
// more (removed, or out of reach of the root) shows what the kernel says.
std::string HostFiles::DirectoryPath() const {
    char* path = getcwd(nullptr, 0);
    if (path == nullptr) return std::string("(") + std::strerror(errno) + ")";
    std::string s(path);
    std::free(path);
    return s;
}

Text HostFiles::CurrentDirectory() {
    const std::string path = DirectoryPath();
    Text t;
    t.Append(path.data(), path.size());
    return t;
}

Text HostFiles::FileSystemName() {
    const std::shared_ptr<Listing> cwd = CurrentListing();
    const std::string mount = MountPointOf(DirectoryPath(), cwd->directory.dev);
    Text t;
    t.Append(mount.data(), mount.size());
    return t;
}

ByteCount HostFiles::OwnFile(Text& name) {
    const std::shared_ptr<Listing> cwd = CurrentListing();
    if (cwd->failure != 0 || cwd->ownIndex < 0) return 0;
    const ListedEntry& e = cwd->entries[static_cast<size_t>(cwd->ownIndex)];
    name.Clear();
    name.Append(cwd->NameOf(e), e.nameLength);
    return ToByteCount<ByteCount>(static_cast<long long>(e.Erasable()));
}

// syncfs first: some file systems (btrfs) show the space of an erased file
// only once the transaction that erased it is written.
ByteCount HostFiles::MeasuredFreeBytes() {
    if (cwdFd_ >= 0) syncfs(cwdFd_);
    return DriveFreeBytes();
}

// ---- scans -------------------------------------------------------------

// Short names go as one fixed-size copy (the pool is padded for it), which
// is much faster than a copy of variable length. False when the entry has
// no size to show (a link that leads nowhere).
bool HostFiles::Fill(const Listing& l, bool writtenSizes, const ListedEntry& e, SearchEntry& entry) const {
    int64_t bytes = e.Erasable();
    if (writtenSizes) {
        bytes = e.IsRegular() ? e.size : 0;
        if (e.Kind() == FileKind::SymbolicLink) {
            struct statx sx {};
            if (statx(l.dirFd, l.NameOf(e), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE, &sx) != 0) return false;
            bytes = S_ISREG(sx.stx_mode) ? static_cast<int64_t>(sx.stx_size) : 0;
        }
    }
    // A search shows its files as writable: the access test asks what an
    // unlink would meet (unlink_rule.h) and names the cause, which the
    // core's own check of the read-only bit would leave unsaid.
    entry.Attr = static_cast<uint8_t>(e.attr & ~kAttrReadOnly);
    entry.Time = l.Seconds(e);
    entry.Size = ToByteCount<ByteCount>(static_cast<long long>(bytes));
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
    const ArgumentPath path = SplitArgumentPath(TextView(pattern));
    std::shared_ptr<Listing> listing = ListingOf(path, lastError_);
    if (lastError_ != kDosOk) return;
    if (path.leaf.empty()) {
        lastError_ = kDosFileNotFound;
        return;
    }
    // Scans of one pattern share a record; where each stands is kept in
    // the entry's scan state.
    uint32_t id = 0;
    while (id < scans_.size() && !(scans_[id].listing == listing && scans_[id].pattern.Text() == path.leaf &&
                                   scans_[id].mask == mask))
        ++id;
    if (id == scans_.size()) {
        const bool everyKind = (mask & kSearchedBits) == kSearchedBits;
        scans_.push_back(Scan{listing, NamePattern(path.leaf), mask, everyKind});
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

// ---- attributes --------------------------------------------------------

uint16_t HostFiles::GetAttributes(const Text& name) {
    const Found f = Locate(name);
    lastError_ = f.error;
    return f.error == kDosOk ? cwd_->entries[f.index].attr : 0;
}

// The archive, hidden and system bits live in memory for the run; only a
// change of the read-only bit would reach the disk (the program never makes
// one), and only after the check that the file is the one listed.
void HostFiles::SetAttributes(const Text& name, uint16_t attr) {
    const Found f = Locate(name);
    lastError_ = f.error;
    if (f.error != kDosOk) return;
    ListedEntry& e = cwd_->entries[f.index];
    const uint8_t wanted = MergedAttributes(static_cast<uint8_t>(e.attr), attr);
    if (((wanted ^ e.attr) & kAttrReadOnly) != 0 && e.IsRegular()) {
        FileIdentity now;
        std::string cause;
        if (!Unchanged(e, now, lastError_, cause)) {
            notice_.Refused(cwd_->HostName(e), cause);
            return;
        }
        const mode_t mode = (wanted & kAttrReadOnly) ? (now.mode & 07777 & ~0222) : ((now.mode & 07777) | S_IWUSR);
        if (fchmodat(cwd_->dirFd, cwd_->NameOf(e), mode, 0) != 0) {
            lastError_ = DosErrorOf(errno);
            notice_.Refused(cwd_->HostName(e), std::strerror(errno));
            return;
        }
        // The change time moved with the mode: what was listed is now this.
        FileIdentity changed;
        if (StatName(cwd_->dirFd, cwd_->NameOf(e), changed) && changed.dev == now.dev && changed.ino == now.ino) {
            cwd_->Relist(e, changed);
            if (LinkedName* n = cwd_->LinkedOf(f.index)) n->id = changed;
        }
    }
    e.attr = wanted;
}

// ---- the access test, size, close, erase -------------------------------

// A name that is not in the listing, also named in the line at exit
// unless it was the program's own file, whose absence is no refusal.
void HostFiles::NotFound(const Text& name, const Found& f) {
    Fail(f.error);
    notice_.Refused(TextView(name), f.error == kDosFileNotFound ? "not in the listing" : "the current directory cannot be listed");
}

// Whether the effective user may write and search the current directory: 0
// or the errno of the test. A pass is kept for the run, since it holds for
// every file of the directory alike (asked for each, it was a quarter of a
// preview's system calls); should the directory's permissions change
// during the run, the unlink itself fails and the run ends with the cause.
int HostFiles::DirectoryAccess() {
    if (directoryLetsGo_) return 0;
    if (faccessat(cwd_->dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    directoryLetsGo_ = true;
    return 0;
}

// What the unlink rule asks, of a file as statx tells it and of the
// current directory.
UnlinkFacts HostFiles::FactsFor(const FileIdentity& file) {
    UnlinkFacts facts;
    facts.fileMode = file.mode;
    facts.fileOwner = file.owner;
    facts.fileLocked = file.locked;
    facts.directoryAccess = DirectoryAccess();
    facts.directoryMode = cwd_->directory.mode;
    facts.directoryOwner = cwd_->directory.owner;
    facts.directoryAppendOnly = cwd_->directory.appendOnly;
    facts.user = user_;
    facts.mayIgnoreOwnership = mayIgnoreOwnership_;
    return facts;
}

// A file that takes part is answered from the listing: its own part of the
// rule was asked when it was read. Any other name is asked again in full.
FileHandle HostFiles::OpenExisting(const Text& name) {
    const Found f = Locate(name);
    if (f.error != kDosOk) {
        NotFound(name, f);
        return kNoFile;
    }
    const ListedEntry& e = cwd_->entries[f.index];
    if (!e.IsRegular()) {
        Refuse(e, kDosAccessDenied, "not a regular file");
        return kNoFile;
    }
    if (e.takesPart) {
        const UnlinkVerdict verdict = DirectoryVerdictOf(FactsFor(FileIdentity{}));
        if (verdict.code != kDosOk) {
            Refuse(e, verdict.code, verdict.cause);
            return kNoFile;
        }
        notice_.ForgetRefusal();
    } else {
        FileIdentity now;
        uint16_t code = kDosOk;
        std::string cause;
        if (!Unchanged(e, now, code, cause)) {
            Refuse(e, code, cause);
            return kNoFile;
        }
        if (!e.own) {
            const UnlinkVerdict verdict = UnlinkVerdictOf(FactsFor(now));
            if (verdict.code != kDosOk) {
                Refuse(e, verdict.code, verdict.cause);
                return kNoFile;
            }
            notice_.ForgetRefusal();
        }
    }
    size_t slot = 0;
    while (slot < files_.size() && files_[slot].inUse) ++slot;
    if (slot >= static_cast<size_t>(kNoFile - kFirstHandle)) {
        Fail(kDosTooManyOpenFiles);
        return kNoFile;
    }
    if (slot == files_.size()) files_.emplace_back();
    files_[slot] = OpenFile{true, ToByteCount<ByteCount>(static_cast<long long>(e.Erasable()))};
    return static_cast<FileHandle>(kFirstHandle + slot);
}

ByteCount HostFiles::FileSizeOf(FileHandle file) {
    const size_t slot = static_cast<size_t>(file - kFirstHandle);
    if (file < kFirstHandle || slot >= files_.size() || !files_[slot].inUse) {
        Fail(kDosInvalidHandle);
        return 0;
    }
    return files_[slot].size;
}

void HostFiles::CloseFile(FileHandle file) {
    const size_t slot = static_cast<size_t>(file - kFirstHandle);
    if (file < kFirstHandle || slot >= files_.size() || !files_[slot].inUse) {
        Fail(kDosInvalidHandle);
        return;
    }
    files_[slot].inUse = false;
}

void HostFiles::EraseFile(const Text& name) {
    const Found f = Locate(name);
    if (f.error != kDosOk) {
        NotFound(name, f);
        return;
    }
    ListedEntry& e = cwd_->entries[f.index];
    if (e.own) {
        Refuse(e, kDosAccessDenied, "it is the running program");
        return;
    }
    if (!e.IsRegular()) {
        Refuse(e, kDosAccessDenied, "not a regular file");
        return;
    }
    // No unlink-if-unchanged exists: the check comes right before the
    // request, so the window is as small as it can be.
    FileIdentity now;
    uint16_t code = kDosOk;
    std::string cause;
    if (!Unchanged(e, now, code, cause)) {
        Refuse(e, code, cause);
        return;
    }
    const UnlinkVerdict verdict = UnlinkVerdictOf(FactsFor(now));
    if (verdict.code != kDosOk) {
        Refuse(e, verdict.code, verdict.cause);
        return;
    }
    if (unlinkat(cwd_->dirFd, cwd_->NameOf(e), 0) != 0) {
        Refuse(e, DosErrorOf(errno), std::strerror(errno));
        return;
    }
    e.erased = true;
    if (e.linked) NoteUnlinkOfLinkedName(f.index);
}

// The other names of a file whose name the run has just unlinked see their
// change time move and a link less: the run's own doing, so what was
// listed of them is now what they are. Any other change still shows.
void HostFiles::NoteUnlinkOfLinkedName(size_t gone) {
    Listing& l = *cwd_;
    const LinkedName* unlinked = l.LinkedOf(gone);
    if (unlinked == nullptr) return;
    for (const std::vector<size_t>& names : l.linkedNames) {
        if (l.linked[names.front()].id.ino != unlinked->id.ino) continue;
        for (size_t k : names) {
            LinkedName& other = l.linked[k];
            ListedEntry& e = l.entries[other.index];
            FileIdentity now;
            if (e.erased || !StatName(l.dirFd, l.NameOf(e), now)) continue;
            if (now.dev == other.id.dev && now.ino == other.id.ino && now.size == other.id.size &&
                now.mtimeSec == other.id.mtimeSec && now.mtimeNsec == other.id.mtimeNsec &&
                now.links + 1 == other.id.links) {
                other.id = now;
                l.Relist(e, now);
            }
        }
        return;
    }
}

// ---- places ------------------------------------------------------------

uint32_t HostFiles::PlaceOf(const SearchEntry& entry) const {
    uint32_t position = 0;
    std::memcpy(&position, entry.Scan.bytes + sizeof(uint32_t), sizeof position);
    return position - 1;  // the scan stands right after the entry it returned
}

bool HostFiles::EntryAt(uint32_t place, SearchEntry& entry) {
    if (!cwd_ || place >= cwd_->entries.size()) return false;
    const ListedEntry& e = cwd_->entries[place];
    if (e.erased || e.own || !e.takesPart) return false;
    Fill(*cwd_, false, e, entry);
    lastListing_ = cwd_.get();
    lastIndex_ = place;
    return true;
}

bool HostFiles::ListedDetailOf(const SearchEntry& entry, ListedDetail& detail) const {
    if (!cwd_ || cwd_->failure != 0) return false;
    const long i = IndexOfName(TextView(entry.Name), true);
    if (i < 0) return false;
    const ListedEntry& e = cwd_->entries[static_cast<size_t>(i)];
    detail.apparentSize = e.size;
    detail.mtimeSec = cwd_->Seconds(e);
    detail.mtimeNsec = cwd_->Nanoseconds(e);
    return true;
}

uint16_t HostFiles::TakeIoResult() {
    const uint16_t r = ioResult_;
    ioResult_ = kDosOk;
    return r;
}

}  // namespace kova::host
