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
#include "platform/linux/files/tree_walk.h"
#include "platform/linux/files/unlink_rule.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

bool Ordinary(const Listing& l, const ListedEntry& e) {
    return e.IsRegular() && !e.own && l.NameOf(e)[0] != '.';
}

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

bool IsTarget(const FileIdentity& file, const TakePartFacts& f) {
    for (const auto& [dev, ino] : f.targets)
        if (file.dev == dev && file.ino == ino) return true;
    return false;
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

// --keep-newest: the newest files among those the mask lets take part, a
// group never split.
void KeepNewest(Listing& l, const TakePartFacts& f) {
    if (f.rules.keepNewest == 0) return;
    const NamePattern mask(f.mask.empty() ? std::string("*.*") : f.mask);
    std::vector<int64_t> times;
    for (const ListedEntry& e : l.entries)
        if (e.takesPart && mask.Matches(l.NameOf(e), e.nameLength)) times.push_back(l.Seconds(e));
    if (times.empty()) return;
    const size_t kept = std::min<uint64_t>(f.rules.keepNewest, times.size());
    std::nth_element(times.begin(), times.begin() + static_cast<long>(kept - 1), times.end(), std::greater<>());
    const int64_t oldestKept = times[kept - 1];
    for (ListedEntry& e : l.entries)
        if (e.takesPart && l.Seconds(e) >= oldestKept && mask.Matches(l.NameOf(e), e.nameLength)) e.takesPart = false;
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

std::shared_ptr<Listing> ReadTakingPart(int dirFd, const OwnExecutable& own, const TakePartFacts& f) {
    std::vector<NamePattern> excludes;
    for (const std::string& p : f.rules.excludes) excludes.emplace_back(p);
    // Not kept out by what the file itself is, nor by the user's rules.
    const Listing::Judge admitted = [&](std::string_view name, const FileIdentity& file, const FileIdentity& directory,
                                        std::string_view prefix) {
        // A path the program could not hand on whole is never one to erase.
        return !(RefusedForItsOwnSake(file, directory, f) || IsTarget(file, f) || Excluded(name, prefix, excludes) ||
                 (f.rules.minAgeSeconds > 0 && file.mtimeSec > f.now - f.rules.minAgeSeconds) ||
                 prefix.size() + name.size() > kTextCapacity);
    };
    std::shared_ptr<Listing> l;
    if (f.rules.recursive) {
        TreeRules tree;
        for (const std::string& p : f.rules.excludeDirs) tree.excludeDirs.emplace_back(p);
        l = ReadTree(dirFd, own, admitted, tree);
    } else {
        l = Listing::Read(dirFd, own, admitted);
    }
    // A directory that could not be read whole lends no file to the run.
    for (ListedEntry& e : l->entries) e.takesPart = e.takesPart && Ordinary(*l, e) && l->failure == 0;
    if (l->failure != 0) return l;
    KeepNewest(*l, f);
    CountLinks(*l);
    return l;
}

TargetLookup TargetFiles(const std::string& argument, int cwdFd) {
    TargetLookup found;
    const ArgumentPath path = SplitArgumentPath(argument);
    if (path.leaf.empty()) return found;
    const int at = cwdFd >= 0 ? cwdFd : AT_FDCWD;
    const int dirFd = kernel.openat(at, path.hasDirectory ? path.directory.c_str() : ".",
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        if (!path.hasDirectory || (errno != ENOENT && errno != ENOTDIR && errno != EACCES)) found.failure = errno;
        return found;
    }
    const NamePattern pattern(path.leaf);
    auto take = [&](const char* name) {
        struct stat st {};
        if (kernel.fstatat(dirFd, name, &st, 0) == 0) {
            if (S_ISREG(st.st_mode)) found.files.emplace_back(st.st_dev, st.st_ino);
        } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != EACCES) {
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
