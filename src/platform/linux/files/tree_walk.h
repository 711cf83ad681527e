// A directory and every directory below it, read as one listing (-r): the
// entries of each directory in name order, the directories one after the
// other as a walk finds them, depth first in name order, so that a file's
// place in the listing is its place in the run's order among files of the
// same stamp. The walk stays on the top directory's mount (a directory on
// which anything is mounted, a bind mount of the same file system
// included, is not entered), never follows a symbolic link, and opens each
// directory from its parent's handle with O_NOFOLLOW, so that a directory
// swapped for a link is never followed and any depth works. What it keeps
// out unread is counted: directories the rules exclude, hidden ones (a
// name that begins with a dot), another mount, one this user may not read
// or search, one someone holds under flock(2).
//
// Only so many directory handles stay open as the descriptor limit allows
// (its soft limit raised to the hard one, less 48 for the rest; at least
// 16, at most 16384): each directory is opened again from
// its parent when a request needs it, and taken only if it is still
// the directory that was read (device and inode); one that is not is gone
// for the run, and none of its files is ever erased.
#ifndef KOVA_PLATFORM_HOST_FILES_TREE_WALK_H
#define KOVA_PLATFORM_HOST_FILES_TREE_WALK_H

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hosted/files/listing_rules.h"
#include "platform/hosted/files/tree_figures.h"
#include "platform/linux/files/host_listing.h"
#include "platform/linux/files/host_paths.h"
#include "platform/linux/files/own_executable.h"

namespace kova::host {

// What the walk leaves out by the user's choice.
struct TreeRules {
    std::vector<NamePattern> excludeDirs;  // a pattern with a "/" matches the path from the top
    bool includeHidden = false;            // directories whose name begins with a dot are read too
};

// One directory of the tree.
struct TreeDirectory {
    std::string prefix;   // its path from the top, ending in "/"; "" for the top
    uint32_t parent = 0;  // in DirectoryTree::dirs; the top is its own
    FileIdentity id;      // what statx said of it when it was read
    size_t first = 0;     // its entries in the listing: [first, end)
    size_t end = 0;
    int fd = -1;          // open while it is among the few kept
    bool gone = false;    // vanished or replaced since it was read
    int access = -1;      // the write-and-search test: -1 not yet asked, 0 passed, else its errno

    std::string_view Name() const;  // its own name in its parent
};

class DirectoryTree {
public:
    // topFd: the top directory's handle, which the listing owns.
    explicit DirectoryTree(int topFd);
    DirectoryTree(const DirectoryTree&) = delete;
    DirectoryTree& operator=(const DirectoryTree&) = delete;
    ~DirectoryTree();

    std::vector<TreeDirectory> dirs;  // in the walk's order; [0] is the top
    TreeRules rules;                  // what the walk left out, to read the tree again alike
    TreeFigures keptOut;  // what the walk kept out unread (its read stays 0)

    // The directory of the entry at that index of the listing. The latest
    // answer is kept and tried first: the requests about one file ask it
    // several times in a row (so not to be asked from several threads).
    uint32_t DirectoryOfEntry(size_t index) const;
    const std::string& PrefixOf(size_t index) const { return dirs[DirectoryOfEntry(index)].prefix; }
    const FileIdentity& IdentityOf(size_t index) const { return dirs[DirectoryOfEntry(index)].id; }
    // The handle of the entry's directory (see Fd).
    int FdOf(size_t index) { return Fd(DirectoryOfEntry(index)); }
    // The directory's handle, opened again from its parent where it is not
    // among those kept open; -1 (errno ENOENT) once it proves gone: opened
    // as another file, or not at all.
    int Fd(uint32_t dir);
    // The entries of the directory that a path from the top names, and the
    // path's last part; false when no directory read has that path.
    bool Range(std::string_view path, std::string_view& leaf, size_t& first, size_t& end) const;
    // The directories found gone since the last call, once each.
    std::vector<uint32_t> TakeGone();

    // The walk (tree_walk.cpp) files a directory it has read.
    uint32_t Add(TreeDirectory dir, int fd);

    // How many handles below the top it keeps at most; a reader that holds
    // handles of its own meanwhile has it keep fewer (never under 16).
    size_t HandlesKept() const { return held_; }
    void KeepHandles(size_t most);

    // A preview's note that the entry at that index would go.
    void NoteWouldGo(size_t index);
    // The directories below the top that the run emptied (or, in a
    // preview, would empty), children before their parents: each held
    // something before the run, and everything it held, at any depth,
    // took part and went; a directory kept out or gone is never one.
    std::vector<uint32_t> Emptied(const Listing& l, bool preview) const;
    // Removes an emptied directory, once its name still stands for it;
    // 0, or the errno (ENOTEMPTY where something was added meanwhile).
    int Remove(uint32_t dir);

private:
    void Keep(uint32_t dir, int fd);
    void Lose(uint32_t dir);

    int topFd_;
    size_t held_;                 // how many handles below the top stay open
    std::vector<uint32_t> gone_;  // found gone, not yet taken
    std::vector<bool> wouldGo_;   // by entry: a preview would erase it
    std::unordered_map<std::string, uint32_t> byPrefix_;
    // The directories whose handles are kept, in the order they were
    // opened, the oldest to go first (an entry whose handle has been closed
    // since is passed over); and how many are open.
    std::deque<uint32_t> open_;
    size_t openCount_ = 0;
    mutable uint32_t lastOfEntry_ = 0;  // DirectoryOfEntry's latest answer
    // Each directory's first entry, in the walk's order: what that answer
    // is searched in, packed tighter than the directories themselves.
    std::vector<size_t> firsts_;
};


// What the walks ask of a directory. The fields asked of an open one:
constexpr unsigned kDirectoryFields = kListedFields | STATX_MNT_ID;
// What statx says of an open directory, with its mount's id (0 where the
// kernel does not tell it); false with errno set on failure.
bool StatOpen(int fd, FileIdentity& id, uint64_t& mount);
// Whether another process holds the directory under an exclusive flock(2)
// (as a run of kova holds its directory); a failed test says no.
bool HeldByAnother(int fd);
// What keeps a directory out unread before it is opened, as its parent's
// listing tells it (listed) with its path from the top (prefix, ending in
// "/"), on a walk whose top lies on topDevice: the count it goes into, or
// nullptr where it is to be opened.
using TreeCount = uint64_t TreeFigures::*;
TreeCount KeptOutUnopened(const TreeRules& rules, const std::string& name, const FileIdentity& listed,
                          const std::string& prefix, dev_t topDevice);

// Reads the tree of dirFd, which the listing owns from here on; each entry
// is judged as Listing::Read judges it. A directory below the top that
// cannot be read for another cause than those kept out stops the reading
// (the listing's failure and failedName, its path from the top).
std::shared_ptr<Listing> ReadTree(int dirFd, const OwnExecutable& own, const Listing::Judge& judge,
                                  const TreeRules& rules);

}  // namespace kova::host

#endif
