// One directory read once for the run: per entry a single statx, kept as
// the few fields that the scans show, the report names and the safety
// checks compare (32 bytes an entry, whatever statx told), every name in
// one pool, the entries sorted by name in place. The directory's handle
// stays open with it, so that every later request acts on the directory
// that was listed, wherever it has moved since.
#ifndef KOVA_PLATFORM_HOST_FILES_HOST_LISTING_H
#define KOVA_PLATFORM_HOST_FILES_HOST_LISTING_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/files/dos_view.h"
#include "platform/linux/files/own_executable.h"

namespace kova::host {

class DirectoryTree;

// What statx tells of a name in full: what says that a name still stands
// for the file that was listed, and what the unlink rule asks of it. The
// listing keeps it only while it reads an entry, for the directory itself
// and for the names of files with more than one link.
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
    uint64_t blocks = 0;      // 512-byte blocks allocated
};

// The fields statx is asked for.
constexpr unsigned kListedFields = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE |
                                   STATX_BLOCKS | STATX_MTIME | STATX_CTIME;

FileIdentity IdentityOf(const struct statx& sx);

// statx of a name in the directory, not following a link; false with
// errno set on failure.
bool StatName(int dirFd, const char* name, FileIdentity& id);

// 32 bits of the device, inode, type and change time: with the size and
// the modification time, which an entry keeps as they are, what says that
// a name still stands for the file listed (SameFile). A file rewritten in
// place with its time put back, or erased and made anew on the same inode,
// has another change time.
uint32_t IdentityDigest(const FileIdentity& id);

struct ListedEntry {
    // The modification time in nanoseconds since the epoch, which holds
    // every stamp from 1678 to 2262; any other is far: its seconds here,
    // its nanoseconds in Listing::farNanoseconds (Listing::Seconds).
    int64_t stamp = 0;
    int64_t size = 0;             // apparent size
    uint32_t nameAt = 0;          // the host name, NUL-terminated, in Listing::names
    uint32_t digest = 0;          // IdentityDigest
    uint64_t blocks : 40 = 0;     // 512-byte blocks allocated (a larger count stops there)
    uint64_t nameLength : 8 = 0;  // a Linux name has at most 255 bytes
    uint64_t attr : 8 = 0;        // the DOS attribute byte, as the run has it (dos_view.h)
    uint64_t kind : 2 = 0;        // FileKind
    uint64_t far : 1 = 0;         // a stamp outside what nanoseconds hold
    uint64_t own : 1 = 0;         // the running executable: in no scan
    uint64_t erased : 1 = 0;
    uint64_t linked : 1 = 0;      // a regular file with more than one link (Listing::linked)
    // The caller's judgement while reading (Listing::Read); then whether
    // it is an ordinary file that the run may list and erase (take_part.h).
    uint64_t takesPart : 1 = 0;
    uint64_t counts : 1 = 0;      // counts its blocks as erasable (take_part.h)

    FileKind Kind() const { return static_cast<FileKind>(kind); }
    bool IsRegular() const { return Kind() == FileKind::Regular; }
    // What erasing it gives back; for the running program, what it takes.
    int64_t Erasable() const { return IsRegular() && counts ? static_cast<int64_t>(blocks) * 512 : 0; }
};
static_assert(sizeof(ListedEntry) == 32, "a listed entry is kept to 32 bytes");

// A name of a regular file with more than one link, with what statx said
// of it in full: when the run erases one name of such a file, the others'
// change time moves and they lose a link, and only what was listed of them
// tells that change from any other.
struct LinkedName {
    size_t index = 0;  // in Listing::entries
    FileIdentity id;
};

// What the file system lets be known of blocks its files share
// (shared_extents.h).
enum class SharingCheck : uint8_t {
    CannotShare,  // its files never share blocks (ext4, tmpfs ...): nothing is asked
    Checked,      // each file's shared extents are known
    Unchecked,    // files may share blocks, but the file system does not say which
};

struct Listing {
    int dirFd = -1;
    FileIdentity directory;
    std::vector<ListedEntry> entries;  // in name order
    std::string names;                 // padded at the end for fixed-size copies
    long ownIndex = -1;                // the running program's entry, if it lies here
    std::vector<LinkedName> linked;    // in name order
    // The names of each file with more than one link here, as indices into
    // linked, by inode (take_part.h).
    std::vector<std::vector<size_t>> linkedNames;
    int failure = 0;                   // the errno that stopped the reading; 0 when whole
    std::string failedName;            // the entry it stopped at, if one

    // Called once for each entry read, with all that statx said of it and
    // of its directory, and that directory's path from the top ("" for the
    // top itself, else ending in "/"): answers the entry's first takesPart
    // bit, which the listing keeps for its caller (without a judge, every
    // entry's is set).
    using Judge = std::function<bool(std::string_view name, const FileIdentity& file, const FileIdentity& directory,
                                     std::string_view prefix)>;

    // A listing of a whole tree (tree_walk.h): the directories below the
    // top and which of them each entry lies in; null for one directory.
    std::unique_ptr<DirectoryTree> tree;

    // Reads the directory of dirFd, which the listing owns from here on.
    // An entry that vanishes while it is read is left out; any other
    // failure stops the reading and is kept in failure.
    static std::shared_ptr<Listing> Read(int dirFd, const OwnExecutable& own, const Judge& judge = {});
    // Reads the directory of dirFd (left open), whose statx said directory
    // and whose path from the top is prefix, appending its entries in name
    // order to the listing's: 0, or the errno that stopped the reading,
    // with the entry it stopped at in failedName (empty when the directory
    // is to blame). Nothing of it is kept when it fails.
    int Append(int dirFd, const FileIdentity& directory, std::string_view prefix, const OwnExecutable& own,
               const Judge& judge);
    Listing();
    ~Listing();

    // The steps of Append, for a reader that reads a directory's names and
    // asks statx of them apart (tree_reader.h), on whichever thread holds
    // the listing. ReadSortedNames reads the names of the directory of fd
    // (through a handle of its own) into pool, each NUL-terminated, in name
    // order, with each one's type as the directory gave it (a DT_ value,
    // DT_UNKNOWN where the file system does not tell): 0, or the errno.
    static int ReadSortedNames(int fd, std::string& pool, std::vector<uint8_t>& types);
    // Where the listing stands, to be undone to (Undo) when a directory
    // fails part of the way through.
    struct Mark {
        size_t entries, names, linked;
        long own;
    };
    Mark MarkNow() const;
    void Undo(const Mark& mark);
    // Appends a directory's sorted pool to the names; answers where it
    // begins in names. CloseNames ends the directory's names.
    size_t TakeNames(const std::string& pool);
    void CloseNames();
    // Room for count more entries.
    void ReserveEntries(size_t count);
    // The entry of the name at nameAt in names, which the names' order
    // makes the next in name order, as statx told of it (id), judged.
    void AddEntry(uint32_t nameAt, size_t length, const FileIdentity& id, const FileIdentity& dir,
                  std::string_view prefix, const OwnExecutable& own, const Judge& judge);

    // The entry's own name in its directory, for the calls made there.
    const char* NameOf(const ListedEntry& e) const { return names.data() + e.nameAt; }
    std::string_view HostName(const ListedEntry& e) const { return {NameOf(e), e.nameLength}; }
    size_t IndexOf(const ListedEntry& e) const { return static_cast<size_t>(&e - entries.data()); }
    // The path from the top directory's that the run shows and names the
    // entry by: its own name in one directory.
    std::string PathOf(const ListedEntry& e) const;
    bool PathIs(const ListedEntry& e, std::string_view path) const;
    // The directory the entry lies in, opened for a request there (the
    // listing keeps the handle); -1 with errno set when it cannot be
    // reopened as the directory that was read.
    int DirectoryFdOf(const ListedEntry& e);
    // What statx said of that directory when it was read.
    const FileIdentity& DirectoryOf(const ListedEntry& e) const;
    // The entry of that host name that is neither erased nor the running
    // program; -1 when there is none.
    long Find(std::string_view hostName) const;
    // The entry of that host name, erased or not; -1 when there is none.
    long FindListed(std::string_view hostName) const;
    // The entry's record in linked; nullptr for a file of one link.
    LinkedName* LinkedOf(size_t index);

    // The entry's modification time: whole seconds since the epoch, and
    // the nanoseconds within the second.
    int64_t Seconds(const ListedEntry& e) const;
    uint32_t Nanoseconds(const ListedEntry& e) const;
    // Same size, modification time and digest: the name stands for the
    // file listed.
    bool SameFile(const ListedEntry& listed, const FileIdentity& now) const;
    // Takes what a fresh statx of the same file says into its entry (the
    // run's own doing moved its change time).
    void Relist(ListedEntry& e, const FileIdentity& now);

    // The nanoseconds of the far stamps, by the name's place in the pool.
    std::unordered_map<uint32_t, uint32_t> farNanoseconds;

    // Blocks shared with other files (shared_extents.h): the bytes of each
    // entry that has any, by the name's place in the pool, and their sum.
    SharingCheck sharing = SharingCheck::CannotShare;
    std::unordered_map<uint32_t, int64_t> sharedOf;
    int64_t sharedBytes = 0;
    // What erasing the entry gives back: what it counts, less its blocks
    // that another file shares.
    int64_t Counted(const ListedEntry& e) const {
        const auto it = sharedOf.find(e.nameAt);
        return it == sharedOf.end() ? e.Erasable() : e.Erasable() - it->second;
    }
    // The shared bytes of the entry.
    int64_t SharedOf(const ListedEntry& e) const {
        const auto it = sharedOf.find(e.nameAt);
        return it == sharedOf.end() ? 0 : it->second;
    }
};

// The pool's padding: a name this short is copied with one fixed-size copy.
constexpr size_t kQuickName = 32;

}  // namespace kova::host

#endif
