// One directory read once for the run: per entry a single statx, kept as
// the few fields that the scans show and the safety checks compare, every
// name in one pool, the entries sorted by name in place. The directory's
// handle stays open with it, so that every later request acts on the
// directory that was listed, wherever it has moved since.
#ifndef KOVA_PLATFORM_HOST_HOST_LISTING_H
#define KOVA_PLATFORM_HOST_HOST_LISTING_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/own_executable.h"

namespace kova::host {

// What says that a name still stands for the file that was listed, and
// what the unlink rule asks of it.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t size = 0;  // apparent size
    int64_t mtimeSec = 0;
    int64_t ctimeSec = 0;
    uint32_t mtimeNsec = 0;
    uint32_t ctimeNsec = 0;
    uint32_t owner = 0;
    uint32_t links = 0;       // hard links
    uint16_t mode = 0;        // type and permission bits
    bool locked = false;      // immutable or append-only
    bool appendOnly = false;  // append-only (what a directory's entries care about)
    bool mountRoot = false;   // something is mounted on it
    bool mountKnown = false;  // ... as far as the kernel tells (5.8 and later)
};

// The fields statx is asked for.
constexpr unsigned kListedFields = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE |
                                   STATX_BLOCKS | STATX_MTIME | STATX_CTIME;

FileIdentity IdentityOf(const struct statx& sx);

// Same device, inode, type, size, modification and change time: a file
// rewritten in place with its time put back, or erased and made anew on
// the same inode, has another change time.
bool SameFile(const FileIdentity& listed, const FileIdentity& now);

// statx of a name in the directory, not following a link; false with
// errno set on failure.
bool StatName(int dirFd, const char* name, FileIdentity& id);

struct ListedEntry {
    FileIdentity id;
    int64_t allocated = 0;  // the blocks it holds, in bytes
    int64_t erasable = 0;   // what erasing it gives back (take_part.h); for the running program, what it takes
    int64_t time = 0;       // modification time, whole seconds since the epoch
    uint32_t nameAt = 0;    // the host name, NUL-terminated, in Listing::names
    uint16_t nameLength = 0;
    uint8_t attr = 0;
    bool own = false;        // the running executable: in no scan
    bool takesPart = false;  // an ordinary file that the run may list and erase (take_part.h)
    bool erased = false;
};

struct Listing {
    int dirFd = -1;
    FileIdentity directory;
    std::vector<ListedEntry> entries;  // in name order
    std::string names;                 // padded at the end for fixed-size copies
    long ownIndex = -1;                // the running program's entry, if it lies here
    // The names of each file with more than one link here, by inode: when
    // the run erases one, the others' change time moves with it.
    std::vector<std::vector<size_t>> linkedNames;
    int failure = 0;                   // the errno that stopped the reading; 0 when whole
    std::string failedName;            // the entry it stopped at, if one

    // Reads the directory of dirFd, which the listing owns from here on.
    // An entry that vanishes while it is read is left out; any other
    // failure stops the reading and is kept in failure.
    static std::shared_ptr<Listing> Read(int dirFd, const OwnExecutable& own);
    ~Listing();

    const char* NameOf(const ListedEntry& e) const { return names.data() + e.nameAt; }
    std::string_view HostName(const ListedEntry& e) const { return {NameOf(e), e.nameLength}; }
    // The entry of that host name that is neither erased nor the running
    // program; -1 when there is none.
    long Find(std::string_view hostName) const;
};

// The pool's padding: a name this short is copied with one fixed-size copy.
constexpr size_t kQuickName = 32;

}  // namespace kova::host

#endif
