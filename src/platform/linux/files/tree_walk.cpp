// The walk over a tree and the directories' handles (see tree_walk.h).
#include "platform/linux/files/tree_walk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/linux/files/tree_reader.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// Handles kept open besides the top's: what the process may hold but 48
// (the few others it opens, a file at a time, stay far below that),
// between 16 (enough for the walk's way down) and 16384. Where fewer are
// kept than a tree has directories, a request opens a directory again for
// most files (the oldest-first order jumps between directories), so the
// soft limit is first raised as far as the hard one lets it, up to what
// that takes: the program waits on no descriptor with select(2), the only
// reason to keep a soft limit low.
size_t HeldHandles() {
    constexpr size_t kFewest = 16, kMost = 16384, kOthers = 48;
    constexpr rlim_t kWanted = kMost + kOthers;
    struct rlimit limit {};
    if (kernel.getrlimit(RLIMIT_NOFILE, &limit) != 0) return kFewest;
    if (limit.rlim_cur == RLIM_INFINITY) return kMost;
    if (limit.rlim_cur < kWanted && limit.rlim_max > limit.rlim_cur) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
        if (kernel.setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const auto soft = static_cast<size_t>(limit.rlim_cur);
    return std::clamp(soft > kOthers ? soft - kOthers : 0, kFewest, kMost);
}

// A directory found in one already read, to be read in its turn.
struct Pending {
    uint32_t parent;
    std::string name;
    FileIdentity listed;  // what its parent's listing said of it
};

class Walk {
public:
    Walk(Listing& l, DirectoryTree& tree, const OwnExecutable& own, const Listing::Judge& judge,
         const TreeRules& rules, uint64_t topMount)
        : l_(l), tree_(tree), own_(own), judge_(judge), rules_(rules), topMount_(topMount) {}

    // Reads every directory below the top; 0, or the errno that stopped it.
    int Run() {
        if (const int err = QueueBelow(0); err != 0) return err;
        while (!pending_.empty()) {
            Pending next = std::move(pending_.back());
            pending_.pop_back();
            if (const int err = Enter(next); err != 0) return err;
        }
        return 0;
    }

private:
    // The directories among the entries of dir, to be read in name order;
    // 0, or the errno of a failure that stops the walk.
    int QueueBelow(uint32_t dir) {
        const TreeDirectory& d = tree_.dirs[dir];
        const size_t before = pending_.size();
        for (size_t i = d.first; i < d.end; ++i) {
            const ListedEntry& e = l_.entries[i];
            if (e.Kind() != FileKind::Directory) continue;
            FileIdentity id;
            // The listing keeps no device or inode of its own: asked again,
            // and compared once the directory is open.
            const int fd = tree_.Fd(dir);
            if (fd >= 0 && StatName(fd, l_.NameOf(e), id)) {
                if (S_ISDIR(id.mode)) pending_.push_back(Pending{dir, std::string(l_.HostName(e)), id});
                continue;
            }
            if (errno == ENOENT || errno == ENOTDIR) {
                ++tree_.keptOut.vanished;
            } else if (errno == EACCES) {
                ++tree_.keptOut.unreadable;
            } else {
                return Failed(d.prefix + std::string(l_.HostName(e)) + "/", errno);
            }
        }
        std::reverse(pending_.begin() + static_cast<long>(before), pending_.end());
        return 0;
    }

    // Reads one directory unless it is kept out; 0, or the errno of a
    // failure that stops the walk.
    int Enter(const Pending& p) {
        TreeFigures& out = tree_.keptOut;
        const std::string prefix = tree_.dirs[p.parent].prefix + p.name + "/";
        if (const TreeCount why = KeptOutUnopened(rules_, p.name, p.listed, prefix, tree_.dirs[0].id.dev))
            return ++(out.*why), 0;
        const int parentFd = tree_.Fd(p.parent);
        if (parentFd < 0) return ++out.vanished, 0;
        const int fd = kernel.openat(parentFd, p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES) return ++out.unreadable, 0;
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return ++out.vanished, 0;
            return Failed(prefix, errno);
        }
        FileIdentity id;
        uint64_t mount = 0;
        if (!StatOpen(fd, id, mount)) return Failed(prefix, errno, fd);
        if (id.dev != p.listed.dev || id.ino != p.listed.ino) return kernel.close(fd), ++out.vanished, 0;
        if (mount != topMount_ || (id.mountKnown && id.mountRoot)) return kernel.close(fd), ++out.otherMount, 0;
        if (HeldByAnother(fd)) return kernel.close(fd), ++out.locked, 0;
        const size_t first = l_.entries.size();
        const int err = l_.Append(fd, id, prefix, own_, judge_);
        if (err == EACCES || err == ENOENT) {
            kernel.close(fd);
            l_.failedName.clear();
            return ++(err == EACCES ? out.unreadable : out.vanished), 0;
        }
        if (err != 0) {
            if (l_.failedName.empty()) l_.failedName = prefix;
            kernel.close(fd);
            return err;
        }
        TreeDirectory d;
        d.access = kernel.faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
        d.prefix = prefix;
        d.parent = p.parent;
        d.id = id;
        d.first = first;
        d.end = l_.entries.size();
        return QueueBelow(tree_.Add(std::move(d), fd));
    }

    int Failed(const std::string& prefix, int err, int fd = -1) {
        if (fd >= 0) kernel.close(fd);
        l_.failedName = prefix;
        return err;
    }

    Listing& l_;
    DirectoryTree& tree_;
    const OwnExecutable& own_;
    const Listing::Judge& judge_;
    const TreeRules& rules_;
    uint64_t topMount_;
    std::vector<Pending> pending_;
};

}  // namespace

bool StatOpen(int fd, FileIdentity& id, uint64_t& mount) {
    struct statx sx {};
    if (kernel.statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kDirectoryFields, &sx) != 0) return false;
    id = IdentityOf(sx);
    mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
    return true;
}

// A shared lock of our own, taken without waiting, is refused. It is let
// go at once; being shared, it never turns away another run that tests
// the same directory meanwhile.
bool HeldByAnother(int fd) {
    if (kernel.flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    kernel.flock(fd, LOCK_UN);
    return false;
}

// Whether --exclude-dir keeps the directory of that name and path from the
// top (without its last "/") out.
static bool Excluded(const TreeRules& rules, std::string_view name, std::string_view path) {
    for (const NamePattern& p : rules.excludeDirs) {
        const bool byPath = p.Text().find('/') != std::string::npos;
        if (byPath ? p.Matches(path.data(), path.size()) : p.Matches(name.data(), name.size())) return true;
    }
    return false;
}

TreeCount KeptOutUnopened(const TreeRules& rules, const std::string& name, const FileIdentity& listed,
                          const std::string& prefix, dev_t topDevice) {
    if (name[0] == '.' && !rules.includeHidden) return &TreeFigures::hidden;
    if (Excluded(rules, name, std::string_view(prefix).substr(0, prefix.size() - 1)))
        return &TreeFigures::excluded;
    if ((listed.mountKnown && listed.mountRoot) || listed.dev != topDevice) return &TreeFigures::otherMount;
    return nullptr;
}

std::string_view TreeDirectory::Name() const {
    if (prefix.empty()) return {};
    const std::string_view p(prefix.data(), prefix.size() - 1);
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

DirectoryTree::~DirectoryTree() {
    for (uint32_t d : open_)
        if (dirs[d].fd >= 0) {
            kernel.close(dirs[d].fd);
            dirs[d].fd = -1;
        }
}

DirectoryTree::DirectoryTree(int topFd) : topFd_(topFd), held_(HeldHandles()) {}

void DirectoryTree::KeepHandles(size_t most) { held_ = std::max<size_t>(most, 16); }

uint32_t DirectoryTree::DirectoryOfEntry(size_t index) const {
    if (lastOfEntry_ < dirs.size() && dirs[lastOfEntry_].first <= index && index < dirs[lastOfEntry_].end)
        return lastOfEntry_;
    // The directories' entries follow one another in the walk's order: the
    // last directory whose first entry is not past the index (the top's is
    // 0), halving without a branch to mispredict.
    const size_t* at = firsts_.data();
    for (size_t n = firsts_.size(); n > 1;) {
        const size_t half = n / 2;
        at = at[half] <= index ? at + half : at;
        n -= half;
    }
    lastOfEntry_ = static_cast<uint32_t>(at - firsts_.data());
    return lastOfEntry_;
}

uint32_t DirectoryTree::Add(TreeDirectory dir, int fd) {
    const auto index = static_cast<uint32_t>(dirs.size());
    byPrefix_.emplace(dir.prefix, index);
    firsts_.push_back(dir.first);
    dirs.push_back(std::move(dir));
    if (index == 0) {
        dirs[0].fd = fd;  // the listing's own handle, never closed here
    } else {
        Keep(index, fd);
    }
    return index;
}

// The oldest opened goes first: as cheap for a wide tree as for a narrow
// one, and the walk's way down is the latest opened.
void DirectoryTree::Keep(uint32_t dir, int fd) {
    while (openCount_ >= held_ && !open_.empty()) {
        const uint32_t oldest = open_.front();
        open_.pop_front();
        if (dirs[oldest].fd < 0) continue;
        kernel.close(dirs[oldest].fd);
        dirs[oldest].fd = -1;
        --openCount_;
    }
    dirs[dir].fd = fd;
    open_.push_back(dir);
    ++openCount_;
}

void DirectoryTree::Lose(uint32_t dir) {
    if (!dirs[dir].gone) gone_.push_back(dir);
    dirs[dir].gone = true;
    errno = ENOENT;
}

int DirectoryTree::Fd(uint32_t dir) {
    if (dir == 0) return topFd_;
    TreeDirectory& d = dirs[dir];
    if (d.gone) return errno = ENOENT, -1;
    if (d.fd >= 0) return d.fd;
    const int parentFd = Fd(d.parent);
    if (parentFd < 0) return Lose(dir), -1;
    const std::string name(d.Name());
    const int fd = kernel.openat(parentFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Only its absence or replacement makes it gone; any other failure
        // is this request's alone.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) Lose(dir);
        return -1;
    }
    struct stat st {};
    if (kernel.fstat(fd, &st) != 0) {
        const int err = errno;
        kernel.close(fd);
        return errno = err, -1;
    }
    if (st.st_dev != d.id.dev || st.st_ino != d.id.ino) {
        kernel.close(fd);
        return Lose(dir), -1;
    }
    Keep(dir, fd);
    return fd;
}

bool DirectoryTree::Range(std::string_view path, std::string_view& leaf, size_t& first, size_t& end) const {
    const size_t slash = path.rfind('/');
    uint32_t dir = 0;
    if (slash != std::string_view::npos) {
        const auto it = byPrefix_.find(std::string(path.substr(0, slash + 1)));
        if (it == byPrefix_.end()) return false;
        dir = it->second;
    }
    leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    first = dirs[dir].first;
    end = dirs[dir].end;
    return true;
}

void DirectoryTree::NoteWouldGo(size_t index) {
    if (wouldGo_.size() <= index) wouldGo_.resize(index + 1);
    wouldGo_[index] = true;
}

std::vector<uint32_t> DirectoryTree::Emptied(const Listing& l, bool preview) const {
    std::vector<bool> empties(dirs.size(), false);
    std::vector<uint32_t> found;
    // The walk's order has every directory before those below it.
    for (size_t d = dirs.size(); d-- > 1;) {
        const TreeDirectory& dir = dirs[d];
        bool all = dir.end > dir.first && !dir.gone;
        for (size_t i = dir.first; all && i < dir.end; ++i) {
            const ListedEntry& e = l.entries[i];
            if (e.Kind() == FileKind::Directory) {
                const auto child = byPrefix_.find(dir.prefix + std::string(l.HostName(e)) + "/");
                all = child != byPrefix_.end() && empties[child->second];
            } else {
                all = e.IsRegular() && (preview ? i < wouldGo_.size() && wouldGo_[i] : bool(e.erased));
            }
        }
        if (!all) continue;
        empties[d] = true;
        found.push_back(static_cast<uint32_t>(d));
    }
    return found;
}

int DirectoryTree::Remove(uint32_t dir) {
    TreeDirectory& d = dirs[dir];
    const int parentFd = Fd(d.parent);
    if (parentFd < 0) return errno;
    const std::string name(d.Name());
    struct stat st {};
    if (kernel.fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode) || st.st_dev != d.id.dev || st.st_ino != d.id.ino) return ENOENT;
    if (d.fd >= 0) {
        kernel.close(d.fd);
        d.fd = -1;
        --openCount_;
    }
    if (kernel.unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) return errno;
    d.gone = true;  // nothing more is asked of it
    return 0;
}

std::vector<uint32_t> DirectoryTree::TakeGone() { return std::exchange(gone_, {}); }

std::shared_ptr<Listing> ReadTree(int dirFd, const OwnExecutable& own, const Listing::Judge& judge,
                                  const TreeRules& rules) {
    auto l = std::make_shared<Listing>();
    l->dirFd = dirFd;
    uint64_t mount = 0;
    if (!StatOpen(dirFd, l->directory, mount)) {
        l->failure = errno;
        return l;
    }
    // Removed while it was open, as Listing::Read says.
    if (l->directory.links == 0) {
        l->failure = ENOENT;
        return l;
    }
    l->tree = std::make_unique<DirectoryTree>(dirFd);
    DirectoryTree& tree = *l->tree;
    tree.rules = rules;
    if (const unsigned workers = TreeReaderWorkers(tree.HandlesKept()); workers > 0) {
        l->failure = ReadTreeInParallel(*l, tree, own, judge, rules, mount, workers);
        return l;
    }
    l->failure = l->Append(dirFd, l->directory, "", own, judge);
    if (l->failure != 0) return l;
    TreeDirectory top;
    top.id = l->directory;
    top.end = l->entries.size();
    tree.Add(std::move(top), dirFd);
    l->failure = Walk(*l, tree, own, judge, rules, mount).Run();
    return l;
}

}  // namespace kova::host
