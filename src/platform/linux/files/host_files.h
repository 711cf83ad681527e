// The DOS file services over real Linux directories: scans, the access
// test, size, close and erase, and the drive's space. A directory is read
// once for the run (host_listing.h), and every request acts on it through
// the handle it was read by. A name the program hands
// back is resolved as that entry of the listing, never parsed as a path,
// so any character may stand in a name: the entry a scan step (or
// EntryAt) has just given, without a search, and any other by a search of
// the names. Each request that changes a file first checks that the name
// still stands for the file that was listed, and fails when it does not.
// The access test opens nothing: it answers whether unlink would succeed
// on the file as listed (unlink_rule.h). No request changes a file's mode
// or attributes.
#ifndef KOVA_PLATFORM_HOST_FILES_HOST_FILES_H
#define KOVA_PLATFORM_HOST_FILES_HOST_FILES_H

#include <sys/statvfs.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/files/host_listing.h"
#include "platform/linux/files/host_paths.h"
#include "platform/linux/files/lock_table.h"
#include "platform/hosted/files/kept_out.h"
#include "platform/hosted/files/listing_rules.h"
#include "platform/linux/files/own_executable.h"
#include "platform/hosted/files/refusal.h"
#include "platform/hosted/files/tree_figures.h"
#include "platform/linux/files/unlink_rule.h"
#include "platform/platform.h"

namespace kova::host {

// What the run's command line says about which files take part
// (take_part.h): the user's rules, the mask, and the argument of "$" or
// "&" whose files the run makes room for.
struct RunScope {
    ListingRules rules;
    std::string mask;            // "+MASK" without its "+"; empty for every name
    std::string targetArgument;  // empty unless the mode is "$" or "&"
    // The files behind standard output and standard error where they are
    // regular files, by device and inode: never erased.
    std::vector<std::pair<dev_t, ino_t>> ownOutputs;
    bool listingOnly = false;    // the mode is "?"
    bool erases = false;         // the mode erases: no preview, no listing
};

// The summary's figures as the listing counts them, each file's size
// rounded up to the cluster.
struct ListingFigures {
    // Every regular file of the directory, each inode once, as du counts
    // it, whether it takes part or not.
    ByteCount uses = 0;
    // What erasing the files that take part would give back; 0 where this
    // user may erase nothing here.
    ByteCount erasable = 0;
};

class HostFiles {
public:
    // cwdFd: the current directory, opened by the caller and owned from
    // here on (-1 when it could not be opened; openError then says why,
    // or 0 to have it asked again). own: the running executable, which no
    // scan shows.
    HostFiles(int cwdFd, const OwnExecutable& own, RunScope scope = {}, int openError = 0);

    // The file system of the current directory: its block as the cluster
    // (512-byte sectors, at most 32 KiB); the space an unprivileged user
    // may use (f_bavail) and the total (f_blocks), each times the fragment
    // size, as they are; {0, 0} and -1 when the file system cannot be
    // asked, and DriveFailure then gives the errno.
    AllocationData AllocationInfo();
    ByteCount DriveFreeBytes();
    ByteCount DriveTotalBytes();
    int DriveFailure() const { return driveFailure_; }
    // The working directory's absolute path, of any length.
    Text CurrentDirectory();
    // Where its file system is mounted; empty when unknown.
    Text FileSystemName();
    // The running program's own file when it lies in the current
    // directory: its name, and the bytes it takes; 0 when it lies elsewhere.
    ByteCount OwnFile(Text& name);
    // The free space, and where less than wanted is free, the free space
    // once the file system has written out what it holds.
    ByteCount MeasuredFreeBytes(ByteCount wanted);
    // The summary's figures, and the regular files kept out, by reason
    // (take_part.h); nothing where the directory could not be read.
    ListingFigures Figures(uint16_t cluster);
    const KeptOutTally& KeptOut() { CurrentListing(); return keptOut_; }
    // Why this user can erase nothing in the current directory (an errno:
    // EACCES, EROFS, EPERM for an append-only directory); 0 when it may.
    int EraseDenied() { CurrentListing(); return eraseDenied_; }
    // Whether the current directory could be read whole (it is read here if
    // it was not yet); when not, the errno of the failure and the name it
    // met, if any (empty when the directory itself failed).
    bool CurrentDirectoryListed(std::string& failedName, int& err);
    // The errno of a clock that could not be read when the run began,
    // where an age rule needs the time to tell which files take part; 0
    // otherwise.
    int ClockFailure() const { return scope_.rules.minAgeSeconds > 0 && started_ < 0 ? clockError_ : 0; }

    // Scans of the listing read once per directory, in name order. The
    // pattern is a mask, or a Linux path whose last part picks the names
    // (host_paths.h). A scan that admits every kind of entry (mask 3Fh:
    // the search for the file of "$" and "&") reports what a file takes
    // when it is written, its apparent size, following a symbolic link and
    // leaving out one that leads nowhere; every other scan finds only the
    // files that take part (take_part.h) and reports what erasing each
    // gives back. The program's own file is in none. LastDosError: 0 on a
    // match, 18 at the end, 3 for a directory that is not there or cannot
    // be listed, 2 for an empty name.
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry);
    // A directory other than the current one that a search had to read
    // and could not, for another cause than its absence or a refusal
    // (which the search answers with 3): the errno, 0 when none, and the
    // directory as the pattern named it.
    int UnreadDirectory(std::string& directory) const {
        directory = unreadDirectory_;
        return unreadError_;
    }
    void FindNextEntry(SearchEntry& entry);
    uint16_t LastDosError() const { return lastError_; }

    // The access test, opening nothing: succeeds exactly when erasing the
    // file as it was listed would. A file that takes part passed the part
    // of the unlink rule that is its own when the directory was read, so
    // the test asks no more of it than the directory's write-and-search
    // test (once per run) and its append-only flag: a preview erases
    // nothing, and what changes on the disk meanwhile is what EraseFile
    // checks right before the unlink. A run that only lists ("?") passes
    // every file that takes part, as with write access. Fails with 5 for a directory the
    // effective user may not write and search or an append-only one; for a
    // name that does not take part, the whole rule on what statx says now:
    // 5 for a file that changed since it was listed, a file without a write
    // permission bit (also for root), the rule of a sticky directory, an
    // immutable or append-only file, or anything but a regular file; 2
    // when the name was not listed; 150 and more for device errors (150
    // for a read-only file system).
    FileHandle OpenExisting(const Text& name);
    // The bytes a file that passed the access test takes as the scans
    // count it; for the running program, its allocated blocks. 6 for a
    // bad handle.
    ByteCount FileSizeOf(FileHandle file);
    void CloseFile(FileHandle file);
    // Unlinks the listed file through the directory's handle, right after
    // checking that it is unchanged and that the whole unlink rule lets it
    // go (what statx says now); fails as OpenExisting fails a name that
    // does not take part, and always for the running program's own file.
    // Signals are held around the unlink itself (hold and release, when
    // set); onUnlinked, when set, runs inside that hold right after an
    // unlink that succeeded, so that a signal arriving meanwhile finds the
    // erase noted.
    void EraseFile(const Text& name);
    void SetUnlinkNote(void (*onUnlinked)()) { onUnlinked_ = onUnlinked; }
    void SetUnlinkHold(void (*hold)(), void (*release)()) {
        holdSignals_ = hold;
        releaseSignals_ = release;
    }
    // Whether the run has erased the listed file of that name.
    bool Erased(const Text& name) const;
    // The latest failure of open, size, close or erase; reading clears it.
    uint16_t TakeIoResult();

    // The place of an entry a scan of the current directory returned: its
    // index in the listing, which grows along every scan.
    uint32_t PlaceOf(const SearchEntry& entry) const;
    // Fills entry with the file at that place of the current directory as
    // a scan of the files that take part shows it, and makes it the file
    // that the requests by name which follow stand for (as after a scan
    // step); false, entry unchanged, where no such file is there.
    bool EntryAt(uint32_t place, SearchEntry& entry);
    // That EntryAt will soon be asked for this place: its entry is fetched
    // into the cache, and the name of the entry named a few calls before.
    // An oldest-first walk takes the entries in no order of memory, and
    // waited on the memory for each. Changes nothing else.
    void EntrySoon(uint32_t place);

    // What was listed of a file beyond what a scan shows.
    struct ListedDetail {
        int64_t apparentSize = 0;
        int64_t mtimeSec = 0;
        uint32_t mtimeNsec = 0;
    };
    // The listed entry of the current directory that a scan returned under
    // the entry's name, also once it is erased (the program's own file is
    // never one), as it was when the directory was read; false when there
    // is no such entry.
    bool ListedDetailOf(const SearchEntry& entry, ListedDetail& detail) const;

    // The current directory's listing as read for the run (read here if it
    // was not yet), and the run's mask as its search matches names (every
    // name where none is given; the letter case as --ignore-case says),
    // for what the limits measure.
    std::shared_ptr<const Listing> Listed() { return CurrentListing(); }
    NamePattern MaskPattern() const {
        return NamePattern(scope_.mask.empty() ? "*.*" : scope_.mask, scope_.rules.ignoreCase);
    }
    // When the run began (what --min-age counts from), seconds since the
    // epoch; -1 when the clock could not be read.
    int64_t Started() const { return started_; }
    // The file system's inodes and its free ones (f_files, f_ffree); 0 and
    // 0 where it cannot be asked or counts none.
    void Inodes(int64_t& total, int64_t& free) const;
    // The lock test of a file about to be treated (lock_test.cpp): unless
    // the system's table of locks says no file here is held, or not this
    // one (lock_table.h), it is opened read-only, a BSD lock (flock) tried
    // without waiting and let go at once. A file another process holds such a lock on takes no part
    // from here on (no scan shows it, EntryAt gives it no more) and is
    // counted; a file this user cannot open, or whose lock cannot be
    // tried, is judged as any other.
    bool HeldUnderLock(const Text& name);
    // Told that HeldUnderLock will be asked once the current directory is
    // listed: the lock table is read meanwhile, on a thread of its own
    // (lock_table.h).
    void LockTestSoon();
    // The files kept out so, and what they count.
    struct KeptOutLate {
        uint64_t files = 0;
        int64_t bytes = 0;
    };
    const KeptOutLate& HeldUnderLockTally() const { return heldUnderLock_; }
    // What the current directory's file system lets be known of blocks its
    // files share, and the bytes of the files that take part that are
    // shared (shared_extents.h), which they do not count.
    SharingCheck Sharing();
    int64_t SharedBytes();
    // Whether the run has erased a file that shared blocks with another:
    // what that freed only the file system can tell.
    bool SharedBlocksErased() const { return sharedErased_; }
    // The names of the files the run erased from the current directory
    // (in a tree, their paths from the top), in the listing's order.
    std::vector<std::string> ErasedNames() const;

    // A recursive run's figures of its tree (tree_figures.h); false for a
    // run in one directory or one whose listing failed.
    bool TreeFiguresOf(TreeFigures& figures);
    // The paths from the top of the directories found gone or replaced
    // since the last call (their files are passed over), each once.
    std::vector<std::string> TakeGoneDirectories();

    // A preview's note that a file a scan returned would be erased.
    void NoteWouldGo(const SearchEntry& entry);
    // What a recursive run did with the directories it emptied (or, in a
    // preview, would empty): their paths from the top, each ending in
    // "/", removed (or to be removed) children first, and those that could
    // not go for another cause than an entry added meanwhile, with the
    // errno. Nothing with --keep-empty-dirs, for one directory, or once
    // asked.
    struct EmptiedDirectories {
        bool preview = false;
        std::vector<std::string> removed;
        std::vector<std::pair<std::string, int>> failed;
    };
    EmptiedDirectories RemoveEmptiedDirectories();

    // The latest file that could not be erased or marked, and why; none
    // once a later access test passed.
    const Refusal& LatestRefusal() const { return refusal_; }

private:
    struct Scan {
        std::shared_ptr<Listing> listing;
        NamePattern pattern;
        uint8_t mask;
        bool writtenSizes;  // every kind of entry, apparent sizes, links followed
    };
    struct Found {
        uint16_t error = kDosOk;
        size_t index = 0;
    };
    struct OpenFile {
        bool inUse = false;
        ByteCount size = 0;
    };

    bool FileSystem(struct statvfs& vfs) const;
    // cwd_, read here if it was not yet: no copy of the pointer per request.
    const std::shared_ptr<Listing>& CurrentListing();
    std::shared_ptr<Listing> ListingOf(const ArgumentPath& path, uint16_t& error);
    void NoteUnread(const std::string& directory, int err);
    std::string DirectoryPath() const;
    Found Locate(const Text& name);
    long IndexOfName(std::string_view name, bool erasedToo) const;
    bool Unchanged(const ListedEntry& e, FileIdentity& now, uint16_t& code, std::string& cause) const;
    static bool Shows(const Scan& scan, const ListedEntry& e);
    bool NextMatch(const Scan& scan, uint32_t& position, SearchEntry& entry);
    bool Fill(const Listing& l, bool writtenSizes, const ListedEntry& e, SearchEntry& entry) const;
    UnlinkFacts FactsFor(const FileIdentity& file, const ListedEntry& e);
    bool PassesAccessTest(const ListedEntry& e);
    OpenFile* HandleOf(FileHandle file);
    FileHandle OpenHandle(ByteCount size);
    static std::string_view NameView(const Text& t) { return {t.data, t.len}; }
    void Fail(uint16_t code) { ioResult_ = code; }
    void Record(std::string_view name, std::string_view cause) { refusal_ = Refusal{std::string(name), std::string(cause)}; }
    void Refuse(const ListedEntry& e, uint16_t code, const std::string& cause);
    void NotFound(const Text& name, const Found& f);
    void NoteUnlinkOfLinkedName(size_t gone);
    int DirectoryAccess(const ListedEntry& e);

    int cwdFd_;
    int openError_;  // why cwdFd_ could not be opened, if the caller knows
    int unreadError_ = 0;  // UnreadDirectory
    std::string unreadDirectory_;
    OwnExecutable own_;
    RunScope scope_;
    int64_t started_;     // when the run began; -1 when the clock could not be read
    int clockError_ = 0;  // why it could not
    uid_t user_;
    bool mayIgnoreOwnership_;
    bool directoryLetsGo_ = false;
    bool emptiedAsked_ = false;  // RemoveEmptiedDirectories was called  // the current directory passed its write-and-search test
    std::shared_ptr<Listing> cwd_;
    KeptOutTally keptOut_;
    int eraseDenied_ = 0;
    std::vector<Scan> scans_;
    // Every other directory a search has read, by the path it was named
    // by, with the code its opening gave: each is read once for the run,
    // so that a second search (the line that explains a refusal) finds
    // what the first found.
    struct OtherListing {
        std::shared_ptr<Listing> listing;
        uint16_t error = 0;
    };
    std::unordered_map<std::string, OtherListing> others_;
    const Listing* lastListing_ = nullptr;  // where the latest scan step came from
    size_t lastIndex_ = 0;
    // The places EntrySoon was told of latest, whose names it fetches in
    // their turn; the next one to take, and kNoPlace where none is.
    static constexpr uint32_t kNoPlace = UINT32_MAX;
    std::array<uint32_t, 8> soon_ = {kNoPlace, kNoPlace, kNoPlace, kNoPlace,
                                     kNoPlace, kNoPlace, kNoPlace, kNoPlace};
    size_t soonNext_ = 0;
    uint16_t lastError_ = kDosOk;
    uint16_t ioResult_ = kDosOk;
    std::vector<OpenFile> files_;  // handle kFirstHandle + index
    Refusal refusal_;
    KeptOutLate heldUnderLock_;
    LockTable lockTable_;  // which files of the current directory may be held
    bool sharedErased_ = false;
    mutable int driveFailure_ = 0;  // the errno of the latest file system query that failed
    void (*onUnlinked_)() = nullptr;
    void (*holdSignals_)() = nullptr;
    void (*releaseSignals_)() = nullptr;
};

}  // namespace kova::host

#endif
