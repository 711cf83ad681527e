// The file services' own state: the current directory's listing, read
// once for the run, the listing of any other directory a scan names, and
// the entry of the listing a name stands for (see host_files.h). What acts
// on the entries is in the files beside it: drive.cpp, scans.cpp,
// access_test.cpp, file_handles.cpp and erase.cpp.
#include "platform/linux/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/dos_rules.h"
#include "platform/linux/files/dos_view.h"
#include "platform/linux/files/take_part.h"
#include "platform/linux/files/tree_walk.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

HostFiles::HostFiles(int cwdFd, const OwnExecutable& own, RunScope scope, int openError)
    : cwdFd_(cwdFd),
      openError_(openError),
      own_(own),
      scope_(std::move(scope)),
      started_(static_cast<int64_t>(kernel.time(nullptr))),
      clockError_(started_ < 0 ? errno : 0),
      user_(kernel.geteuid()),
      mayIgnoreOwnership_(HasOwnershipOverride()) {}

const std::shared_ptr<Listing>& HostFiles::CurrentListing() {
    if (cwd_) return cwd_;
    if (cwdFd_ < 0) {
        // Asked again to learn why the caller could not open it, unless it
        // said so.
        cwdFd_ = openError_ != 0 ? -1 : kernel.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (openError_ != 0) errno = openError_;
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
    TargetLookup targets;
    if (!scope_.targetArgument.empty()) targets = TargetFiles(scope_.targetArgument, cwdFd_);
    facts.targets = targets.files;
    facts.ownOutputs = scope_.ownOutputs;
    facts.listingOnly = scope_.listingOnly;
    facts.directoryAccess = kernel.faccessat(cwdFd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    TakingPart read = ReadTakingPart(cwdFd_, own_, facts);
    cwd_ = std::move(read.listing);
    keptOut_ = read.keptOut;
    eraseDenied_ = read.eraseDenied;
    // Without all the files of "$" or "&" known, none could be kept out:
    // the run goes no further than one whose listing failed.
    if (targets.failure != 0 && cwd_->failure == 0) {
        cwd_->failure = targets.failure;
        cwd_->failedName = scope_.targetArgument;
    }
    return cwd_;
}

bool HostFiles::CurrentDirectoryListed(std::string& failedName, int& err) {
    const Listing& l = *CurrentListing();
    if (l.failure == 0) return true;
    failedName = l.failedName;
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
    if (const auto known = others_.find(path.directory); known != others_.end()) {
        error = known->second.error;
        return known->second.listing;
    }
    OtherListing& other = others_[path.directory];
    const int fd = OpenDirectory(path.directory, cwdFd_, other.error);
    error = other.error;
    if (fd < 0) {
        NoteUnread(path.directory, errno);
        return nullptr;
    }
    struct stat ds {};
    if (cwd->failure == 0 && kernel.fstat(fd, &ds) == 0 && ds.st_dev == cwd->directory.dev &&
        ds.st_ino == cwd->directory.ino) {
        kernel.close(fd);
        other.listing = cwd;
        return cwd;
    }
    other.listing = Listing::Read(fd, own_);
    if (other.listing->failure != 0) {
        other.error = error = kDosPathNotFound;
        NoteUnread(path.directory, other.listing->failure);
    }
    return other.listing;
}

bool HostFiles::TreeFiguresOf(TreeFigures& figures) {
    const std::shared_ptr<Listing> cwd = CurrentListing();
    if (!cwd->tree || cwd->failure != 0) return false;
    figures = cwd->tree->keptOut;
    figures.read = cwd->tree->dirs.size() - 1;
    return true;
}

std::vector<std::string> HostFiles::TakeGoneDirectories() {
    std::vector<std::string> paths;
    if (!cwd_ || !cwd_->tree) return paths;
    for (uint32_t d : cwd_->tree->TakeGone()) {
        const std::string& prefix = cwd_->tree->dirs[d].prefix;
        paths.push_back(prefix.substr(0, prefix.size() - 1));
    }
    return paths;
}

void HostFiles::NoteWouldGo(const SearchEntry& entry) {
    if (!cwd_ || !cwd_->tree) return;
    const long i = IndexOfName(NameView(entry.Name), false);
    if (i >= 0) cwd_->tree->NoteWouldGo(static_cast<size_t>(i));
}

HostFiles::EmptiedDirectories HostFiles::RemoveEmptiedDirectories() {
    EmptiedDirectories out;
    if (emptiedAsked_ || !cwd_ || !cwd_->tree || cwd_->failure != 0 || scope_.rules.keepEmptyDirs) return out;
    emptiedAsked_ = true;
    DirectoryTree& tree = *cwd_->tree;
    bool erased = false;
    for (const ListedEntry& e : cwd_->entries) erased = erased || e.erased;
    out.preview = !erased;
    std::vector<bool> kept(tree.dirs.size(), false);  // a directory below could not go
    for (uint32_t d : tree.Emptied(*cwd_, out.preview)) {
        const std::string& path = tree.dirs[d].prefix;
        if (kept[d]) {
            kept[tree.dirs[d].parent] = true;
            continue;
        }
        const int err = out.preview ? 0 : tree.Remove(d);
        if (err == 0) {
            out.removed.push_back(path);
            continue;
        }
        kept[tree.dirs[d].parent] = true;
        if (err != ENOTEMPTY && err != EEXIST) out.failed.emplace_back(path, err);
    }
    return out;
}

void HostFiles::NoteUnread(const std::string& directory, int err) {
    // Not there, not reachable, or a path too long to be any directory.
    if (err == ENOENT || err == ENOTDIR || err == EACCES || err == ENAMETOOLONG) return;
    unreadError_ = err;
    unreadDirectory_ = directory;
}

// The entry of the current directory a name stands for: the one a scan
// step or EntryAt has just given (the engine names it every time it treats
// a file), else the entry of exactly that name. The program's own file is
// never one; an erased file only where asked. -1 when there is none.
long HostFiles::IndexOfName(std::string_view name, bool erasedToo) const {
    const Listing& l = *cwd_;
    if (lastListing_ == &l && lastIndex_ < l.entries.size()) {
        const ListedEntry& e = l.entries[lastIndex_];
        if ((erasedToo || !e.erased) && !e.own && l.PathIs(e, name)) return static_cast<long>(lastIndex_);
    }
    if (!erasedToo) return l.Find(name);
    const long i = l.FindListed(name);
    return i >= 0 && l.entries[static_cast<size_t>(i)].own ? -1 : i;
}

HostFiles::Found HostFiles::Locate(const Text& name) {
    Found f;
    if (CurrentListing()->failure != 0) {
        f.error = kDosPathNotFound;
        return f;
    }
    const long i = IndexOfName(NameView(name), false);
    if (i < 0) {
        f.error = kDosFileNotFound;
        return f;
    }
    f.index = static_cast<size_t>(i);
    return f;
}

bool HostFiles::Unchanged(const ListedEntry& e, FileIdentity& now, uint16_t& code, std::string& cause) const {
    const int dirFd = cwd_->DirectoryFdOf(e);
    if (dirFd < 0 || !StatName(dirFd, cwd_->NameOf(e), now)) {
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
    Record(cwd_->PathOf(e), cause);
}

// A name that is not in the listing, also named in the line at exit
// unless it was the program's own file, whose absence is no refusal.
void HostFiles::NotFound(const Text& name, const Found& f) {
    Fail(f.error);
    Record(NameView(name),
           f.error == kDosFileNotFound ? "not in the listing" : "the current directory cannot be listed");
}

}  // namespace kova::host
