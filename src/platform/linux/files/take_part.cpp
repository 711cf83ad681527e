// Which files take part (see take_part.h).
#include "platform/linux/files/take_part.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <unordered_map>

#include "platform/linux/files/host_paths.h"
#include "platform/linux/files/shared_extents.h"
#include "platform/linux/files/tree_walk.h"
#include "platform/linux/files/unlink_rule.h"
#include "platform/linux/system/system_calls.h"
#include "platform/platform.h"

namespace kova::host {
namespace {

bool RefusedForItsOwnSake(const FileIdentity& file, const FileIdentity& directory, const TakePartFacts& f) {
    // Where the kernel does not say what is mounted, another device than
    // the directory's tells (overlayfs shows files of its lower layers
    // with their own device, so the flag comes first).
    if (file.mountKnown ? file.mountRoot : file.dev != directory.dev) return true;
    UnlinkFacts u;
    u.fileMode = file.mode;
    u.fileOwner = file.owner;
    u.fileLocked = file.locked;
    u.directoryMode = directory.mode;
    u.directoryOwner = directory.owner;
    u.user = f.user;
    u.mayIgnoreOwnership = f.mayIgnoreOwnership;
    return FileRefusal(u) != nullptr;
}

bool IsOneOf(const FileIdentity& file, const std::vector<std::pair<dev_t, ino_t>>& files) {
    for (const auto& [dev, ino] : files)
        if (file.dev == dev && file.ino == ino) return true;
    return false;
}

// --min-age: younger than the age asked for, or modified in the future.
bool TooYoung(const FileIdentity& file, const TakePartFacts& f) {
    if (!f.rules.minAgeGiven && f.rules.minAgeSeconds <= 0) return false;
    return file.mtimeSec > f.now || file.mtimeSec > f.now - f.rules.minAgeSeconds;
}

// A pattern with a "/" matches the path from the top, any other the name.
bool Excluded(std::string_view name, std::string_view prefix, const std::vector<NamePattern>& excludes) {
    for (const NamePattern& p : excludes) {
        if (p.Text().find('/') == std::string::npos) {
            if (p.Matches(name.data(), name.size())) return true;
            continue;
        }
        const std::string path = std::string(prefix) + std::string(name);
        if (p.Matches(path.c_str(), path.size())) return true;
    }
    return false;
}

int64_t AllocatedBytes(uint64_t blocks) { return static_cast<int64_t>(blocks) * 512; }

// What keeps a file out as the directory is read, with all statx said of
// it at hand.
class Judge {
public:
    Judge(const OwnExecutable& own, const TakePartFacts& f, KeptOutTally& tally) : own_(own), f_(f), tally_(tally) {
        for (const std::string& p : f.rules.excludes) excludes_.emplace_back(p, f.rules.ignoreCase);
    }

    bool TakesPart(std::string_view name, const FileIdentity& file, const FileIdentity& directory,
                   std::string_view prefix) const {
        if (!S_ISREG(file.mode)) return false;  // no file to a run: not tallied
        // The file the user made room for is no surprise to the user.
        if (IsOneOf(file, f_.targets) && !Own(file)) return false;
        const KeptOutReason reason = Reason(name, file, directory, prefix);
        if (reason == KeptOutReason::Count) return true;
        tally_.Add(reason, AllocatedBytes(file.blocks));
        return false;
    }

private:
    bool Own(const FileIdentity& file) const {
        return (own_.known && file.dev == own_.dev && file.ino == own_.ino) || IsOneOf(file, f_.ownOutputs);
    }
    KeptOutReason Reason(std::string_view name, const FileIdentity& file, const FileIdentity& directory,
                         std::string_view prefix) const {
        if (Own(file)) return KeptOutReason::OwnFile;
        if (name[0] == '.' && !f_.rules.includeHidden) return KeptOutReason::Hidden;
        if (RefusedForItsOwnSake(file, directory, f_)) return KeptOutReason::Protected;
        // A path the program could not hand on whole is never one to erase.
        if (prefix.size() + name.size() > kTextCapacity) return KeptOutReason::Protected;
        if (Excluded(name, prefix, excludes_)) return KeptOutReason::Excluded;
        if (TooYoung(file, f_)) return KeptOutReason::TooYoung;
        return KeptOutReason::Count;
    }

    const OwnExecutable& own_;
    const TakePartFacts& f_;
    KeptOutTally& tally_;
    std::vector<NamePattern> excludes_;
};

void KeepOut(ListedEntry& e, KeptOutTally& tally, KeptOutReason reason) {
    e.takesPart = false;
    tally.Add(reason, AllocatedBytes(e.blocks));
}

// The mask: a file it leaves out takes no part, so that what the summary
// counts is what the run can reach, and a name of a hard-linked file
// outside it makes the others count nothing.
void ApplyMask(Listing& l, const TakePartFacts& f, KeptOutTally& tally) {
    if (f.mask.empty()) return;
    const NamePattern mask(f.mask, f.rules.ignoreCase);
    if (mask.EveryName()) return;
    for (ListedEntry& e : l.entries)
        if (e.takesPart && !mask.Matches(l.NameOf(e), e.nameLength)) KeepOut(e, tally, KeptOutReason::Excluded);
}

// --keep-newest: the newest files among those the mask lets take part, a
// group never split.
void KeepNewest(Listing& l, const TakePartFacts& f, KeptOutTally& tally) {
    if (f.rules.keepNewest == 0) return;
    std::vector<int64_t> times;
    for (const ListedEntry& e : l.entries)
        if (e.takesPart) times.push_back(l.Seconds(e));
    if (times.empty()) return;
    const size_t kept = std::min<uint64_t>(f.rules.keepNewest, times.size());
    std::nth_element(times.begin(), times.begin() + static_cast<long>(kept - 1), times.end(), std::greater<>());
    const int64_t oldestKept = times[kept - 1];
    for (ListedEntry& e : l.entries)
        if (e.takesPart && l.Seconds(e) >= oldestKept) KeepOut(e, tally, KeptOutReason::TooYoung);
}

// With --include-hidden a dot file is an ordinary file to the scans too.
void ShowHidden(Listing& l, const TakePartFacts& f) {
    if (!f.rules.includeHidden) return;
    for (ListedEntry& e : l.entries)
        if (e.takesPart) e.attr = e.attr & ~static_cast<unsigned>(kAttrHidden) & 0xFFu;
}

// This user's own rights in the directory, which no file's own protection
// tells: 0 where it may erase there.
// Only the answers that mean a lack of rights count: a test that failed
// for another cause tells nothing, and the access test asks again (and
// names the cause) at the first file.
int EraseDenied(const Listing& l, const TakePartFacts& f) {
    const int a = f.directoryAccess;
    if (a == EACCES || a == EROFS || a == EPERM) return a;
    return l.directory.appendOnly ? EPERM : 0;
}

// Below the top of a tree, a directory where this user may erase nothing
// lends no file to a run that erases or previews.
void KeepOutWhereDenied(Listing& l, KeptOutTally& tally) {
    if (!l.tree) return;
    for (size_t d = 1; d < l.tree->dirs.size(); ++d) {
        const TreeDirectory& dir = l.tree->dirs[d];
        const int a = dir.access;
        if (a != EACCES && a != EROFS && a != EPERM && !dir.id.appendOnly) continue;
        for (size_t i = dir.first; i < dir.end; ++i)
            if (l.entries[i].takesPart) KeepOut(l.entries[i], tally, KeptOutReason::Protected);
    }
}

// What each name counts, once every name's part is known.
void CountLinks(Listing& l) {
    for (ListedEntry& e : l.entries)
        if (!e.own) e.counts = !e.linked;
    std::unordered_map<ino_t, std::vector<size_t>> byInode;  // indices into linked
    for (size_t k = 0; k < l.linked.size(); ++k)
        if (l.linked[k].id.dev == l.directory.dev) byInode[l.linked[k].id.ino].push_back(k);
    for (auto& [ino, names] : byInode) {
        bool allTakePart = names.size() == l.linked[names.front()].id.links;
        for (size_t k : names) allTakePart = allTakePart && l.entries[l.linked[k].index].takesPart;
        if (allTakePart) l.entries[l.linked[names.back()].index].counts = true;
        if (names.size() > 1) l.linkedNames.push_back(std::move(names));
    }
}

}  // namespace

TakingPart ReadTakingPart(int dirFd, const OwnExecutable& own, const TakePartFacts& f) {
    TakingPart result;
    const Judge judge(own, f, result.keptOut);
    const Listing::Judge takesPart = [&judge](std::string_view name, const FileIdentity& file,
                                              const FileIdentity& directory, std::string_view prefix) {
        return judge.TakesPart(name, file, directory, prefix);
    };
    if (f.rules.recursive) {
        TreeRules tree;
        for (const std::string& p : f.rules.excludeDirs) tree.excludeDirs.emplace_back(p, f.rules.ignoreCase);
        tree.includeHidden = f.rules.includeHidden;
        result.listing = ReadTree(dirFd, own, takesPart, tree);
    } else {
        result.listing = Listing::Read(dirFd, own, takesPart);
    }
    Listing& l = *result.listing;
    // A directory that could not be read whole lends no file to the run.
    // The run ends on the failure before any scan; this keeps the entries
    // judged before a statx failed part of the way through (StatEntries)
    // from counting should anything read the listing all the same.
    for (ListedEntry& e : l.entries) e.takesPart = e.takesPart && !e.own && l.failure == 0;
    if (l.failure != 0) return result;
    ApplyMask(l, f, result.keptOut);
    KeepNewest(l, f, result.keptOut);
    ShowHidden(l, f);
    result.eraseDenied = EraseDenied(l, f);
    if (!f.listingOnly) KeepOutWhereDenied(l, result.keptOut);
    if (result.eraseDenied != 0 && !f.listingOnly)
        for (ListedEntry& e : l.entries) e.takesPart = false;
    CountLinks(l);
    l.sharing = SharingOf(dirFd);
    TakeOffSharedBlocks(l);
    return result;
}

namespace {

// What the name of "$" or "&" cannot stand for: a file that is not there,
// that this user may not reach, or a path too long to name any file.
bool NoSuchFile(int err) {
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EACCES || err == ENAMETOOLONG;
}

}  // namespace

TargetLookup TargetFiles(const std::string& argument, int cwdFd) {
    TargetLookup found;
    const ArgumentPath path = SplitArgumentPath(argument);
    if (path.leaf.empty()) return found;
    const int at = cwdFd >= 0 ? cwdFd : AT_FDCWD;
    const int dirFd = kernel.openat(at, path.hasDirectory ? path.directory.c_str() : ".",
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        if (!path.hasDirectory || !NoSuchFile(errno)) found.failure = errno;
        return found;
    }
    const NamePattern pattern(path.leaf);
    auto take = [&](const char* name) {
        struct stat st {};
        if (kernel.fstatat(dirFd, name, &st, 0) == 0) {
            if (S_ISREG(st.st_mode)) found.files.emplace_back(st.st_dev, st.st_ino);
        } else if (!NoSuchFile(errno)) {
            found.failure = errno;
        }
    };
    if (!pattern.EveryName() && path.leaf.find_first_of("*?[") == std::string::npos) {
        take(path.leaf.c_str());  // one name: no need to read the directory
        kernel.close(dirFd);
        return found;
    }
    const int scanFd = kernel.dup(dirFd);
    DIR* dir = scanFd < 0 ? nullptr : kernel.fdopendir(scanFd);
    if (dir == nullptr) {
        found.failure = errno;
        if (scanFd >= 0) kernel.close(scanFd);
        kernel.close(dirFd);
        return found;
    }
    for (;;) {
        errno = 0;
        const dirent* d = kernel.readdir(dir);
        if (d == nullptr) {
            if (errno != 0) found.failure = errno;
            break;
        }
        const std::string_view n(d->d_name);
        if (n == "." || n == "..") continue;
        if (pattern.Matches(d->d_name, n.size())) take(d->d_name);
    }
    kernel.closedir(dir);
    kernel.close(dirFd);
    return found;
}

}  // namespace kova::host
