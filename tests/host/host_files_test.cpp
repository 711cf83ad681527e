// The file services on a real directory, in process: the file acted on
// must be the file listed, the access test opens nothing and answers as
// unlink would, names are taken as the listing has them, attribute writes
// leave the disk alone, the running program shows as KOVA.EXE, sizes are
// counted as erasing and writing count them, device errors give 150 and
// more, and each refusal leaves its cause for the line at exit.
#include "platform/linux/files/held_open.h"
#include "platform/linux/files/host_files.h"
#include "platform/linux/files/shared_extents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "platform/linux/files/own_executable.h"
#include "platform/linux/files/take_part.h"
#include "platform/hosted/run/run_notice.h"

namespace kova::host {
namespace {

using hosttest::TempDir;
using hosttest::Utc;

// A user other than root, for the rows in which unlink's answer turns on who owns the file and the
// directory.
constexpr uid_t kNobody = 65534;

// The directory is opened by whoever is the effective user at the call, so a test that acts as
// another user must switch before it calls this. The empty OwnExecutable means that no file in the
// directory counts as the running program.
HostFiles FilesOf(const TempDir& dir, RunScope scope = {}) {
    return HostFiles(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), OwnExecutable{}, std::move(scope));
}

// The program is known by device and inode, not by name, so each hard link to it is the same
// program.
OwnExecutable OwnOf(const struct stat& st) {
    OwnExecutable own;
    own.known = true;
    own.dev = st.st_dev;
    own.ino = st.st_ino;
    return own;
}

// Name is a copy, because one SearchEntry is refilled by each step of a scan. What the size means
// depends on the mask: blocks freed for ordinary files, bytes written for every entry.
struct Seen {
    std::string name;
    int64_t size;
};

// Follows the DOS protocol: the entry counts only while the last error is kDosOk, so the error is
// checked after the first call and after each next one. A search that finds nothing and one that
// fails both give an empty list; a test that must tell them apart reads LastDosError itself.
std::vector<Seen> ScanSizes(HostFiles& files, const char* pattern, uint8_t mask) {
    std::vector<Seen> seen;
    SearchEntry e;
    files.FindFirstEntry(pattern, mask, e);
    while (files.LastDosError() == kDosOk) {
        seen.push_back({std::string(e.Name.data, e.Name.len), e.Size});
        files.FindNextEntry(e);
    }
    return seen;
}

// Keeps the order of the scan, which the tests compare as well as the names.
std::vector<std::string> Scan(HostFiles& files, const char* pattern, uint8_t mask) {
    std::vector<std::string> names;
    for (const Seen& s : ScanSizes(files, pattern, mask)) names.push_back(s.name);
    return names;
}

// What the services would write at an exit with this code.
std::string NoticeFor(const HostFiles& files, uint8_t code) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    WriteNotice(files.LatestRefusal(), code, fds[1]);
    // The write end must be closed before the read: when WriteNotice wrote nothing, read then
    // returns 0 at once instead of waiting for a writer. A notice is one short line, so the pipe
    // holds it with nobody reading yet.
    close(fds[1]);
    char buf[1024];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// What the file occupies, not its length: st_blocks counts units of 512 bytes whatever the block
// size of the file system, so 8 blocks are 4096 bytes. lstat measures a symbolic link itself, and
// a missing path gives 0 because st starts zeroed.
int64_t Allocated(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return static_cast<int64_t>(st.st_blocks) * 512;
}

// The process's working directory for one test, put back at its end.
class InDirectory {
public:
    // The old directory is saved in the initializer, before the body moves away from it.
    explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Runs on an early return from a failed ASSERT as well, so the next test starts where this one
    // did.
    ~InDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// The effective user for one test, put back at its end.
class AsUser {
public:
    // Only the effective user changes. The real user stays root, which is what lets the destructor
    // switch back. If seteuid fails, active_ is cleared and the destructor leaves the user as it
    // is.
    explicit AsUser(uid_t uid) : active_(uid != geteuid()) {
        if (active_ && seteuid(uid) != 0) active_ = false;
    }
    ~AsUser() {
        // Returns to root and not to a saved user, so an AsUser that switches must be created by
        // root.
        if (active_) seteuid(0);
    }

private:
    bool active_;
};

// One way a file can change between the scan and the erase. The cause is the end of the line the
// refusal must leave, after the file's name.
struct Change {
    const char* what;
    std::function<void(const TempDir&)> apply;
    const char* cause;
};

// The access test of a file that takes part answers from the listing, as
// a preview, which erases nothing, must: what it would erase is what was
// listed. The erase itself checks the file right before the unlink.
TEST(HostFiles, AFileChangedSinceItWasListedIsNotErased) {
    const std::vector<Change> changes = {
        {"time changed", [](const TempDir& d) { d.File("old.txt", 100, Utc(1999, 1, 1)); },
         "changed since it was listed"},
        {"size changed", [](const TempDir& d) { d.File("old.txt", 101, Utc(1990, 1, 1)); },
         "changed since it was listed"},
        {"another file under the name",
         [](const TempDir& d) {
             // The newcomer has the size and stamp of the listed file, so neither of those can
             // give the exchange away.
             d.File("other", 100, Utc(1990, 1, 1));
             std::rename((d / "other").c_str(), (d / "old.txt").c_str());
         },
         "changed since it was listed"},
        {"rewritten in place, size and time put back",
         [](const TempDir& d) {
             // The change time comes from a clock that may tick coarsely.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             d.File("old.txt", 100, Utc(1990, 1, 1));
         },
         "changed since it was listed"},
        {"made read-only", [](const TempDir& d) { chmod((d / "old.txt").c_str(), 0444); },
         "changed since it was listed"},
        {"gone", [](const TempDir& d) { unlink((d / "old.txt").c_str()); }, "No such file or directory"},
    };
    // Each change gets a new directory and a new HostFiles, since a listing once read would carry
    // over into the next row.
    for (const Change& c : changes) {
        TempDir dir;
        dir.File("old.txt", 100, Utc(1990, 1, 1));
        HostFiles files = FilesOf(dir);
        // The scan must come before the change: it reads the listing that the erase later compares
        // the file with.
        ASSERT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles), std::vector<std::string>{"old.txt"});
        c.apply(dir);
        // Passes even in the row where the file is gone, because the answer comes from the listing
        // and not from the disk.
        const FileHandle h = files.OpenExisting("old.txt");
        EXPECT_NE(h, kNoFile) << c.what;
        files.CloseFile(h);
        EXPECT_EQ(files.TakeIoResult(), kDosOk) << c.what;
        files.EraseFile("old.txt");
        EXPECT_NE(files.TakeIoResult(), kDosOk) << c.what;
        EXPECT_EQ(NoticeFor(files, 10), std::string("kova: \"old.txt\" could not be deleted: ") + c.cause + "\n")
            << c.what;
        EXPECT_EQ(NoticeFor(files, 13), "") << c.what;  // a refusal explains code 10 only
        // In the row with another file under the name, this shows that the newcomer survived too.
        if (std::string(c.what) != "gone") {
            EXPECT_TRUE(std::filesystem::exists(dir / "old.txt")) << c.what;
        }
    }
}

// The handle and the listing must be enough to erase: between the scan and the erase the
// directory's path stops leading to it.
TEST(HostFiles, AnUnchangedFileIsErasedThroughTheScannedDirectory) {
    TempDir dir;
    dir.File("old.txt", 100, Utc(1990, 1, 1));
    // Measured before the rename, while the path still leads to the file. It is the figure
    // FileSizeOf must give, not the 100 bytes written.
    const int64_t allocated = Allocated(dir / "old.txt");
    HostFiles files = FilesOf(dir);
    Scan(files, "*.*", kMaskOrdinaryFiles);
    // The directory is reached through its handle, even after a rename.
    const std::string moved = dir.path() + "-moved";
    ASSERT_EQ(std::rename(dir.path().c_str(), moved.c_str()), 0);
    const FileHandle h = files.OpenExisting("old.txt");
    ASSERT_NE(h, kNoFile);
    EXPECT_EQ(files.FileSizeOf(h), allocated);
    files.CloseFile(h);
    EXPECT_EQ(files.TakeIoResult(), kDosOk);
    files.EraseFile("old.txt");
    EXPECT_EQ(files.TakeIoResult(), kDosOk);
    EXPECT_EQ(NoticeFor(files, 10), "");
    struct stat st {};
    EXPECT_NE(lstat((moved + "/old.txt").c_str(), &st), 0);
    // The old name is put back so that TempDir finds its directory when it cleans up.
    std::rename(moved.c_str(), dir.path().c_str());
    // Erased files leave later scans, and a second erase finds nothing.
    EXPECT_TRUE(Scan(files, "*.*", kMaskOrdinaryFiles).empty());
    files.EraseFile("old.txt");
    EXPECT_EQ(files.TakeIoResult(), kDosFileNotFound);
}

TEST(HostFiles, TheAccessTestOpensNothing) {
    TempDir dir;
    dir.File("a.txt", 10, Utc(1990, 1, 1));
    HostFiles files = FilesOf(dir);
    ASSERT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles).size(), 1u);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_ALL_EVENTS), 0);
    // What a preview asks of a file: the access test (its mark the core
    // keeps in memory).
    SearchEntry e;
    files.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
    const FileHandle h = files.OpenExisting(e.Name);
    ASSERT_NE(h, kNoFile);
    files.CloseFile(h);
    char buf[4096];
    EXPECT_LT(read(watch, buf, sizeof buf), 0) << "the file or the directory saw an event";
    close(watch);
}

// A file that unlink refuses for its own sake is protected: no scan of the
// ordinary files shows it. One it refuses for the directory's sake (this
// user's lack of rights) takes no part in a run either, so a run finds
// exactly the files it can erase; a listing ("?") shows it all the same and
// passes its access test, as with write access.
TEST(HostFiles, TheScansAndTheAccessTestAnswerExactlyAsUnlinkDoes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* what;
        mode_t dirMode;
        uid_t dirOwner, fileOwner, user;
        bool immutable;
        bool listed;     // by a run that may erase
        bool protects;   // the file's own protection: kept from a listing too
    };
    const std::vector<Case> cases = {
        {"a directory the user may not write", 0755, 0, kNobody, kNobody, false, false, false},
        {"a directory anyone may write", 0777, 0, 0, kNobody, false, true, false},
        {"sticky, another user's file in another user's directory", 01777, 0, 0, kNobody, false, false, true},
        {"sticky, the user's own file", 01777, 0, kNobody, kNobody, false, true, false},
        {"sticky, the user's own directory", 01777, kNobody, 0, kNobody, false, true, false},
        {"root in a directory without write bits", 0555, kNobody, kNobody, 0, false, true, false},
        {"root and a sticky directory of others", 01777, kNobody, kNobody, 0, false, true, false},
        {"root and an immutable file", 0755, 0, 0, 0, true, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.File("f", 10, Utc(1990, 1, 1));
        ASSERT_EQ(chown((dir / "f").c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chown(dir.path().c_str(), c.dirOwner, c.dirOwner), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.dirMode), 0);
        int attrFd = -1;
        if (c.immutable) {
            attrFd = open((dir / "f").c_str(), O_RDONLY);
            int flags = FS_IMMUTABLE_FL;
            if (ioctl(attrFd, FS_IOC_SETFLAGS, &flags) != 0) {
                close(attrFd);
                continue;  // the file system keeps no such flag
            }
        }
        bool passed = false, unlinked = false;
        {
            AsUser as(c.user);
            RunScope listing;
            listing.listingOnly = true;
            HostFiles lister = FilesOf(dir, listing);
            const std::vector<std::string> shown = Scan(lister, "*.*", kMaskOrdinaryFiles);
            EXPECT_EQ(shown, c.protects ? std::vector<std::string>{} : std::vector<std::string>{"f"}) << c.what;
            if (!shown.empty()) {
                const FileHandle h = lister.OpenExisting("f");
                EXPECT_NE(h, kNoFile) << c.what << ": a listing asks nothing of write access";
                if (h != kNoFile) lister.CloseFile(h);
            }
            HostFiles files = FilesOf(dir);
            const std::vector<std::string> seen = Scan(files, "*.*", kMaskOrdinaryFiles);
            EXPECT_EQ(seen, c.listed ? std::vector<std::string>{"f"} : std::vector<std::string>{}) << c.what;
            if (!seen.empty()) {
                const FileHandle h = files.OpenExisting("f");
                passed = h != kNoFile;
                if (passed) files.CloseFile(h);
                files.TakeIoResult();
            }
            unlinked = unlink((dir / "f").c_str()) == 0;
        }
        EXPECT_EQ(passed, unlinked) << c.what;
        if (attrFd >= 0) {
            int flags = 0;
            ioctl(attrFd, FS_IOC_SETFLAGS, &flags);
            close(attrFd);
        }
    }
}

// The program is told by its inode. A file that merely has the name KOVA.EXE is scanned like
// others, and the program's second name is left out like its first.
TEST(HostFiles, TheRunningProgramIsInNoScanAndIsMeasuredByWhatItIs) {
    TempDir dir;
    dir.File("prog", 4000, Utc(1985, 1, 1), 0555);
    dir.File("zeta", 1, Utc(1990, 1, 1));
    dir.File("KOVA.EXE", 1, Utc(1991, 1, 1));  // no name is special
    ASSERT_EQ(link((dir / "prog").c_str(), (dir / "prog-link").c_str()), 0);
    struct stat st {};
    lstat((dir / "prog").c_str(), &st);
    // Declared after the TempDir, so it is destroyed first and the process has left the directory
    // before that is removed.
    InDirectory in(dir.path());
    HostFiles files(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), OwnOf(st));
    // A hard link to the program is the program too.
    EXPECT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles), (std::vector<std::string>{"KOVA.EXE", "zeta"}));
    // The mask for every entry leaves the program out too, so its absence above does not rest on
    // its being read-only.
    EXPECT_EQ(Scan(files, "prog*", kMaskEveryEntry), std::vector<std::string>{});
    Text name;
    EXPECT_EQ(files.OwnFile(name), st.st_blocks * 512);  // its other link does not make it free
    EXPECT_TRUE(name.Is("prog"));
    files.EraseFile("prog");
    EXPECT_NE(files.TakeIoResult(), kDosOk);
    EXPECT_TRUE(dir.Exists("prog"));
    // Elsewhere there is no own file here.
    TempDir other;
    HostFiles none = FilesOf(other);
    // Filled beforehand, to show that OwnFile leaves the name alone when it returns 0.
    Text untouched("x");
    EXPECT_EQ(none.OwnFile(untouched), 0);
    EXPECT_TRUE(untouched.Is("x"));
}

TEST(HostFiles, NamesAreTakenAsTheListingHasThemNeverAsDosPaths) {
    TempDir dir;
    const std::vector<std::string> names = {"db-2024-01-01T03:00:00.sql.gz", "sub\\x", "Z:\\x", "tab\there"};
    for (const std::string& n : names) dir.File(n, 10, Utc(1990, 1, 1));
    std::filesystem::create_directory(dir / "sub");
    dir.File("sub/x", 10, Utc(1990, 1, 1));
    dir.File("x", 10, Utc(1990, 1, 1));
    HostFiles files = FilesOf(dir);
    const std::vector<std::string> listed = Scan(files, "*.*", kMaskOrdinaryFiles);
    EXPECT_EQ(listed.size(), names.size() + 1);
    for (const std::string& n : names) {
        const Text t(n.c_str());
        SearchEntry e;
        files.FindFirstEntry(t, kMaskOrdinaryFiles, e);
        EXPECT_EQ(files.LastDosError(), kDosOk) << n;
        EXPECT_TRUE(e.Name == t) << n;
        EXPECT_EQ(e.Attr, kAttrArchive) << n;  // set for the run, as DOS does
        const FileHandle h = files.OpenExisting(t);
        EXPECT_NE(h, kNoFile) << n;
        files.CloseFile(h);
        files.EraseFile(t);
        EXPECT_EQ(files.TakeIoResult(), kDosOk) << n;
        EXPECT_FALSE(dir.Exists(n)) << n;
    }
    EXPECT_TRUE(dir.Exists("sub/x"));
    EXPECT_TRUE(dir.Exists("x"));
    // Letter case counts: no near name stands in.
    files.EraseFile("X");
    EXPECT_EQ(files.TakeIoResult(), kDosFileNotFound);
    EXPECT_TRUE(dir.Exists("x"));
}

// The search order is the names' byte order (each byte unsigned, a name
// before every longer one it begins), whatever the directory's own order
// and however long the bytes two names share; a name is found by a search
// of that order too.
TEST(HostFiles, ScansGoInTheNamesByteOrder) {
    TempDir dir;
    std::vector<std::string> names = {"b", "a", "abc", "abcdefgh", "abcdefghi", "abcdefgg", "abcdefgh0",
                                      "\xc3\xa9t\xc3\xa9", "\xff", "Z", "~", "\x7f", "a b", std::string(255, 'q'),
                                      std::string(254, 'q') + "p", "file000123.dat", "file000012.dat"};
    for (const std::string& n : names) dir.File(n, 10, Utc(1990, 1, 1));
    std::sort(names.begin(), names.end());
    HostFiles files = FilesOf(dir);
    EXPECT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles), names);
    for (const std::string& n : names) {
        const FileHandle h = files.OpenExisting(Text(n.c_str()));
        EXPECT_NE(h, kNoFile) << n;
        files.CloseFile(h);
        EXPECT_EQ(files.TakeIoResult(), kDosOk) << n;
    }
}

// Patterns follow the shell's rules with letter case counted. A directory before the last slash is
// searched instead of the scanned one, and the entry then carries only the last part of the path.
TEST(HostFiles, MasksAreGlobsAndTheFileArgumentALinuxPath) {
    TempDir dir;
    for (const char* n : {"Notes.TXT", "archive.tar.gz", "README", "b.txt.bak", "a.txt"})
        dir.File(n, 1, Utc(1990, 1, 1));
    std::filesystem::create_directory(dir / "Sub");
    dir.File("Sub/big.iso", 1, Utc(1990, 1, 1));
    HostFiles files = FilesOf(dir);
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        uint8_t mask;
        Names names;
    };
    // The exception to plain globs is "*.*", which takes every name as in DOS, README without its
    // dot included. A backslash does not separate directories, so "Sub\big.iso" finds nothing.
    // Results are in byte order, capitals before small letters.
    const std::vector<Case> cases = {
        {"*.txt", kMaskOrdinaryFiles, {"a.txt"}},
        {"*.TXT", kMaskOrdinaryFiles, {"Notes.TXT"}},
        {"*.gz", kMaskOrdinaryFiles, {"archive.tar.gz"}},
        {"*.txt*", kMaskOrdinaryFiles, {"a.txt", "b.txt.bak"}},
        {"*", kMaskOrdinaryFiles, {"Notes.TXT", "README", "a.txt", "archive.tar.gz", "b.txt.bak"}},
        {"*.*", kMaskOrdinaryFiles, {"Notes.TXT", "README", "a.txt", "archive.tar.gz", "b.txt.bak"}},
        {"[A-Z]*", kMaskOrdinaryFiles, {"Notes.TXT", "README"}},
        {"readme", kMaskOrdinaryFiles, {}},
        {"Sub", kMaskEveryEntry, {"Sub"}},
        {"Sub/big.iso", kMaskEveryEntry, {"big.iso"}},
        {"./Sub/*.iso", kMaskEveryEntry, {"big.iso"}},
        {"Sub\\big.iso", kMaskEveryEntry, {}},
        {"sub/big.iso", kMaskEveryEntry, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(files, c.pattern, c.mask), c.names) << c.pattern;
    const std::string absolute = dir / "Sub/big.iso";
    EXPECT_EQ(Scan(files, absolute.c_str(), kMaskEveryEntry), Names{"big.iso"});
    SearchEntry e;
    // The two errors differ: a directory that does not exist gives path not found, while an
    // existing one with no name after the slash gives file not found.
    files.FindFirstEntry("Nowhere/x", kMaskEveryEntry, e);
    EXPECT_EQ(files.LastDosError(), kDosPathNotFound);
    files.FindFirstEntry("Sub/", kMaskEveryEntry, e);
    EXPECT_EQ(files.LastDosError(), kDosFileNotFound);
}

// Stamps as far as a file system keeps them (tmpfs keeps any): the scans
// show their seconds, the listing their nanoseconds, and the check before
// an erase tells a file of such a stamp from one touched since.
TEST(HostFiles, StampsBeyondWhatNanosecondsHoldAreKeptWhole) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    struct Case {
        const char* what;
        int64_t seconds;
        long nanoseconds;
    };
    // A signed 64-bit count of nanoseconds ends near 9.22e18, and 10000000000 seconds are 1e19, so
    // such a stamp fits only as seconds and nanoseconds apart. Nanoseconds count forward even
    // before 1970: -2 seconds and 500000000 nanoseconds are 1.5 seconds before it.
    const std::vector<Case> cases = {
        {"after 2262", 10000000000, 123456789},
        {"before 1678", -10000000000, 5},
        {"just before 1970", -2, 500000000},
        {"the epoch", 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool touched : {true, false}) {
            dir.File("f", 10, 0);
            const struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0) << c.what;
            HostFiles files = FilesOf(dir);
            SearchEntry e;
            files.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
            ASSERT_EQ(files.LastDosError(), kDosOk) << c.what;
            EXPECT_EQ(e.Time, c.seconds) << c.what;
            HostFiles::ListedDetail detail;
            ASSERT_TRUE(files.ListedDetailOf(e, detail)) << c.what;
            EXPECT_EQ(detail.mtimeSec, c.seconds) << c.what;
            EXPECT_EQ(detail.mtimeNsec, static_cast<uint32_t>(c.nanoseconds)) << c.what;
            if (touched) {
                // The smallest step a timespec can show: 123456789 becomes 123456790 while the
                // seconds stay the same.
                const struct timespec later[2] = {{c.seconds, c.nanoseconds + 1}, {c.seconds, c.nanoseconds + 1}};
                utimensat(AT_FDCWD, (dir / "f").c_str(), later, 0);
            }
            files.EraseFile(e.Name);
            // Compares two truths: the erase must succeed when the file was left alone and fail
            // when it was touched.
            EXPECT_EQ(files.TakeIoResult() == kDosOk, !touched) << c.what << (touched ? ", touched" : "");
        }
    }
}

TEST(HostFiles, ScansCountWhatErasingFreesAndTheFileSearchWhatWritingTakes) {
    TempDir dir;
    dir.File("plain", 5000, Utc(1990, 1, 1));
    dir.File("linked", 5000, Utc(1990, 1, 1));
    ASSERT_EQ(link((dir / "linked").c_str(), (dir / "snapshot").c_str()), 0);
    dir.File("shared", 5000, Utc(1990, 1, 1));
    ASSERT_EQ(link((dir / "shared").c_str(), (dir / ".shared").c_str()), 0);  // a name that does not take part
    dir.File("sparse", 0, Utc(1990, 1, 1));
    ASSERT_EQ(truncate((dir / "sparse").c_str(), 1 << 30), 0);  // 1 GiB holding nothing
    ASSERT_EQ(symlink("plain", (dir / "to-plain").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    const int64_t plain = Allocated(dir / "plain");
    HostFiles files = FilesOf(dir);
    auto sizeIn = [](const std::vector<Seen>& seen, const std::string& name) -> int64_t {
        for (const Seen& s : seen)
            if (s.name == name) return s.size;
        return -1;
    };
    const std::vector<Seen> erasable = ScanSizes(files, "*.*", kMaskOrdinaryFiles);
    EXPECT_EQ(sizeIn(erasable, "plain"), plain);
    // Two names of one file here: its blocks count once, on the last name.
    EXPECT_EQ(sizeIn(erasable, "linked"), 0);
    EXPECT_EQ(sizeIn(erasable, "snapshot"), Allocated(dir / "linked"));
    // One of them kept out: erasing the others frees nothing.
    EXPECT_EQ(sizeIn(erasable, "shared"), 0);
    EXPECT_EQ(sizeIn(erasable, "sparse"), 0);
    const std::vector<Seen> written = ScanSizes(files, "*", kMaskEveryEntry);
    EXPECT_EQ(sizeIn(written, "plain"), 5000);
    EXPECT_EQ(sizeIn(written, "linked"), 5000);
    EXPECT_EQ(sizeIn(written, "sparse"), 1 << 30);
    EXPECT_EQ(sizeIn(written, "to-plain"), 5000);  // followed
    EXPECT_EQ(sizeIn(written, "dangling"), -1);    // left out
    EXPECT_EQ(ScanSizes(files, "dangling", kMaskEveryEntry).size(), 0u);
}

TEST(HostFiles, DeviceErrorsGiveCodesOf150AndMore) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("a.txt", 10, Utc(1990, 1, 1));
    // The file must be made before this, since nothing can be created once the mount is read-only.
    ASSERT_EQ(mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    HostFiles files = FilesOf(dir);
    Scan(files, "*.*", kMaskOrdinaryFiles);
    // A read-only file system already fails the access test, so the notice below is there before
    // any erase is tried.
    EXPECT_EQ(files.OpenExisting("a.txt"), kNoFile);
    EXPECT_GE(files.TakeIoResult(), 150);
    EXPECT_EQ(NoticeFor(files, 10), "kova: \"a.txt\" could not be deleted: Read-only file system\n");
    files.EraseFile("a.txt");
    EXPECT_GE(files.TakeIoResult(), 150);
    mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT, nullptr);
}

// The rules of the user's options, and what they leave taking part; each
// file kept out is tallied under its reason.
TEST(HostFiles, TheUsersRulesKeepFilesOutWholeGroupsAtATime) {
    TempDir dir;
    const int64_t now = Utc(2024, 6, 1, 12);
    dir.File("a.log", 10, Utc(2020, 1, 1));
    dir.File("b.log", 10, Utc(2021, 1, 1));
    dir.File("c.log", 10, Utc(2022, 1, 1));  // c and d share a stamp
    dir.File("d.log", 10, Utc(2022, 1, 1));
    dir.File("e.tmp", 10, Utc(2023, 1, 1));
    dir.File("fresh.log", 10, now - 60);
    dir.File(".dot", 10, Utc(2019, 1, 1));
    struct Case {
        const char* what;
        ListingRules rules;
        std::string mask;
        std::vector<std::string> taking;
        std::string kept;  // the tally: each reason's key and count
    };
    const auto withCase = [](ListingRules r, bool includeHidden, bool ignoreCase) {
        r.includeHidden = includeHidden;
        r.ignoreCase = ignoreCase;
        return r;
    };
    const std::vector<Case> cases = {
        {"no rule", {}, "", {"a.log", "b.log", "c.log", "d.log", "e.tmp", "fresh.log"}, "hidden=1"},
        {"younger than an hour", {3600, 0, {}}, "", {"a.log", "b.log", "c.log", "d.log", "e.tmp"},
         "too_young=1 hidden=1"},
        {"exactly as old as the age", {60, 0, {}}, "", {"a.log", "b.log", "c.log", "d.log", "e.tmp", "fresh.log"},
         "hidden=1"},
        {"the newest two", {0, 2, {}}, "", {"a.log", "b.log", "c.log", "d.log"}, "too_young=2 hidden=1"},
        {"the newest three: a group is never split", {0, 3, {}}, "", {"a.log", "b.log"}, "too_young=4 hidden=1"},
        {"the newest two of the mask, which leaves the rest out", {0, 2, {}}, "*.log", {"a.log", "b.log"},
         "excluded=1 too_young=3 hidden=1"},
        {"excluded patterns", {0, 0, {"a.*", "*.tmp"}}, "", {"b.log", "c.log", "d.log", "fresh.log"},
         "excluded=2 hidden=1"},
        {"more kept than there are", {0, 99, {}}, "", {}, "too_young=6 hidden=1"},
        {"dot files included", withCase({}, true, false), "", {".dot", "a.log", "b.log", "c.log", "d.log", "e.tmp",
                                                              "fresh.log"}, ""},
        {"excludes whatever the case", withCase({0, 0, {"*.LOG"}}, false, true), "", {"e.tmp"},
         "excluded=5 hidden=1"},
        {"a mask whatever the case", withCase({}, false, true), "*.TMP", {"e.tmp"}, "excluded=5 hidden=1"},
        {"the case of an exclude counts without it", {0, 0, {"*.LOG"}}, "", {"a.log", "b.log", "c.log", "d.log",
                                                                             "e.tmp", "fresh.log"}, "hidden=1"},
    };
    for (const Case& c : cases) {
        TakePartFacts f;
        f.user = geteuid();
        f.now = now;
        f.rules = c.rules;
        f.mask = c.mask;
        const TakingPart read = ReadTakingPart(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY), {}, f);
        std::vector<std::string> taking;
        for (const ListedEntry& e : read.listing->entries)
            if (e.takesPart) taking.emplace_back(read.listing->HostName(e));
        EXPECT_EQ(taking, c.taking) << c.what;
        std::string kept;
        for (size_t r = 0; r < kKeptOutReasons; ++r)
            if (read.keptOut.by[r].files != 0)
                kept += (kept.empty() ? "" : " ") + std::string(kKeptOutWords[r].key) + "=" +
                        std::to_string(read.keptOut.by[r].files);
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

// An age asked for keeps out the future too, whatever the age: 0 keeps
// out the future alone; without the option the future takes part.
TEST(HostFiles, AnyAgeKeepsOutFilesModifiedInTheFuture) {
    TempDir dir;
    const int64_t now = Utc(2024, 6, 1, 12);
    dir.File("old", 10, Utc(2020, 1, 1));
    dir.File("fresh", 10, now - 60);
    dir.File("future", 10, now + 3600);
    const struct {
        const char* what;
        int64_t age;
        bool given;
        std::vector<std::string> taking;
    } cases[] = {
        {"no age", 0, false, {"fresh", "future", "old"}},
        {"an age of 0", 0, true, {"fresh", "old"}},
        {"an hour", 3600, true, {"old"}},
    };
    for (const auto& c : cases) {
        TakePartFacts f;
        f.user = geteuid();
        f.now = now;
        f.rules.minAgeSeconds = c.age;
        f.rules.minAgeGiven = c.given;
        const TakingPart read = ReadTakingPart(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY), {}, f);
        std::vector<std::string> taking;
        for (const ListedEntry& e : read.listing->entries)
            if (e.takesPart) taking.emplace_back(read.listing->HostName(e));
        EXPECT_EQ(taking, c.taking) << c.what;
    }
}

// When a program is started through the dynamic loader, the system may name the loader as what
// runs. Three files stand side by side, and only kova is the right answer.
TEST(HostFiles, TheOwnFileIsFoundPastTheLoader) {
    TempDir dir;
    dir.File("loader", 10, Utc(2000, 1, 1), 0755);
    dir.File("kova", 10, Utc(2000, 1, 1), 0755);
    dir.File("other", 10, Utc(2000, 1, 1), 0755);
    const std::string loader = dir / "loader";
    // Rows keep a bare pointer into this string as argv[0], so it must outlive the cases.
    const std::string path = dir / "kova";
    struct stat kova {};
    ASSERT_EQ(stat(path.c_str(), &kova), 0);
    struct Case {
        const char* what;
        std::string exe, interpreter, execFn;
        const char* argv0;
        std::string path;
        bool found;
    };
    // Each source is used only where the ones before it fail. In the first row exe is not the
    // loader and wins over the other two. In the third exe and execFn are both the loader, which
    // leaves argv[0]. In the sixth argv[0] has no slash, so PATH is walked past /nonexistent to
    // the directory that holds kova.
    const std::vector<Case> cases = {
        {"as /proc tells", dir / "kova", loader, dir / "other", "other", "", true},
        {"a static program", dir / "kova", "", loader, "x", "", true},
        {"through the loader: argv[0]", loader, loader, loader, path.c_str(), "", true},
        {"no /proc: what was run", "", loader, dir / "kova", "other", "", true},
        {"no /proc, through the loader", "", loader, loader, path.c_str(), "", true},
        {"a bare name along PATH", "", loader, loader, "kova", "/nonexistent:" + dir.path(), true},
        {"nothing to go by", "", loader, loader, "", "", false},
    };
    for (const Case& c : cases) {
        const OwnExecutable own = OwnExecutableFrom(c.exe, c.interpreter, c.execFn, c.argv0, c.path);
        EXPECT_EQ(own.known, c.found) << c.what;
        // Device and inode mean something only when the program was found.
        if (c.found) {
            EXPECT_EQ(own.dev, kova.st_dev) << c.what;
            EXPECT_EQ(own.ino, kova.st_ino) << c.what;
        }
    }
}

// Which file systems are asked for shared extents: only those whose files
// can share blocks, so that tmpfs and ext4 pay nothing; ZFS shares them
// but cannot say which.
TEST(SharedExtents, OnlyFileSystemsThatShareBlocksAreAsked) {
    const struct {
        const char* what;
        int64_t type;
        SharingCheck check;
    } cases[] = {
        {"btrfs", 0x9123683E, SharingCheck::Checked},        {"xfs", 0x58465342, SharingCheck::Checked},
        {"bcachefs", 0xCA451A4E, SharingCheck::Checked},     {"ocfs2", 0x7461636F, SharingCheck::Checked},
        {"zfs", 0x2FC12FC1, SharingCheck::Unchecked},        {"ext4", 0xEF53, SharingCheck::CannotShare},
        {"tmpfs", 0x01021994, SharingCheck::CannotShare},    {"nfs", 0x6969, SharingCheck::CannotShare},
    };
    for (const auto& c : cases) EXPECT_EQ(SharingOfType(c.type), c.check) << c.what;
}

// The link of an open descriptor under /proc names an erased file of the
// directory only as "<directory>/<name> (deleted)".
TEST(HeldOpen, OnlyTheLinkOfAnErasedFileOfTheDirectoryNamesIt) {
    const struct {
        const char* link;
        const char* directory;
        const char* name;
    } cases[] = {
        {"/srv/dl/a.iso (deleted)", "/srv/dl", "a.iso"},
        {"/srv/dl/two words (deleted) (deleted)", "/srv/dl", "two words (deleted)"},
        {"/a.iso (deleted)", "/", "a.iso"},
        {"/srv/dl/a.iso", "/srv/dl", ""},                    // not erased
        {"/srv/dl/sub/a.iso (deleted)", "/srv/dl", ""},      // another directory
        {"/srv/dlx/a.iso (deleted)", "/srv/dl", ""},
        {"/srv/dl/ (deleted)", "/srv/dl", ""},
        {"socket:[1234]", "/srv/dl", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErasedNameOfLink(c.link, c.directory), c.name) << c.link;
}

}  // namespace
}  // namespace kova::host
