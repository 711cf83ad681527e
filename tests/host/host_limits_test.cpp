// The limits in whole runs on small tmpfs mounts of their own (size= and
// nr_inodes=): each limit alone and with others, what goes and what stays,
// each checked on the file system after the run (statvfs, and what the
// directory holds as du counts it), every preview listing exactly what its
// run then erases; the brake, the start marks, the refusals before
// anything goes, a limit the disk does not confirm, and the JSON report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

using Names = std::vector<std::string>;
using Args = std::vector<std::string>;

constexpr long kK = 1024;

// The files of a directory of recordings: one a day, the third with its
// checksum written in the same second (a group of two), the fifth with a
// second name (one inode, two links), and one an hour old.
struct Recordings {
    time_t now = time(nullptr);
    explicit Recordings(const TempDir& dir) {
        const time_t day = 86400;
        dir.File("a1", 100 * kK, now - 6 * day);
        dir.File("a2", 100 * kK, now - 5 * day);
        dir.File("b3", 100 * kK, now - 4 * day);
        dir.File("b3.md5", 4 * kK, now - 4 * day);
        dir.File("a4", 100 * kK, now - 3 * day);
        dir.File("a5", 100 * kK, now - 1 * day);
        link((dir / "a5").c_str(), (dir / "a5.link").c_str());
        dir.File("new", 100 * kK, now - 3600);
    }
};

// What the directory holds as du counts it: every regular file's blocks,
// an inode once.
long long Held(const TempDir& dir) {
    std::set<ino_t> seen;
    long long bytes = 0;
    for (const std::string& name : dir.Names()) {
        struct stat st {};
        if (lstat((dir / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (seen.insert(st.st_ino).second) bytes += static_cast<long long>(st.st_blocks) * 512;
    }
    return bytes;
}

struct Vfs {
    long long freeBytes = 0, freeInodes = 0;
};
Vfs VfsOf(const TempDir& dir) {
    struct statvfs v {};
    statvfs(dir.path().c_str(), &v);
    return {static_cast<long long>(v.f_bavail) * static_cast<long long>(v.f_frsize),
            static_cast<long long>(v.f_ffree)};
}

std::string LastLine(const std::string& out) {
    const size_t end = out.find_last_not_of('\n');
    const size_t start = out.rfind('\n', end);
    return out.substr(start + 1, end - start);
}

Args With(Args first, const Args& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST(HostLimits, EachLimitAloneAndTogetherErasesOldestFirstUntilEveryOneHoldsOnTheDisk) {
    struct Case {
        const char* what;
        Args args;       // F: the free inodes before the run, added as "+n" below
        int inodesMore;  // for --free-inodes: how many more than are free now (0: none asked)
        long freeMore;   // for --free: how many bytes more than are free now (0: none asked)
        int exit;
        Names left;
        long long heldAtMost;     // checked after the run; -1: not asked
        time_t noneOlderThanAgo;  // seconds; 0: not asked
    };
    const long long day = 86400;
    const Case cases[] = {
        {"a cap, met within a group", {"--max-size=400K"}, 0, 0, 0, {"a4", "a5", "a5.link", "b3.md5", "new"},
         400 * kK, 0},
        {"a cap whose start mark is crossed", {"--max-size=400K", "--start-above=500K"}, 0, 0, 0,
         {"a4", "a5", "a5.link", "b3.md5", "new"}, 400 * kK, 0},
        {"a cap, the group kept whole", {"--max-size=400K", "--whole-groups"}, 0, 0, 0,
         {"a4", "a5", "a5.link", "new"}, 400 * kK, 0},
        {"a cap that a second name keeps from the inode", {"--max-size=120K"}, 0, 0, 0, {"new"}, 120 * kK, 0},
        {"an age", {"--older-than=2d"}, 0, 0, 0, {"a5", "a5.link", "new"}, -1, 2 * day},
        {"an age within a mask", {"--older-than=2d", "+a*"}, 0, 0, 0, {"a5", "a5.link", "b3", "b3.md5", "new"}, -1,
         0},
        {"an age within a mask of the other letter case", {"--ignore-case", "--older-than=2d", "+A*"}, 0, 0, 0,
         {"a5", "a5.link", "b3", "b3.md5", "new"}, -1, 0},
        {"free inodes", {}, 3, 0, 0, {"a4", "a5", "a5.link", "b3.md5", "new"}, -1, 0},
        {"free inodes, the last link of an inode", {}, 6, 0, 0, {"new"}, -1, 0},
        {"a cap and inodes: both hold after the checksum", {"--max-size=550K"}, 4, 0, 0,
         {"a4", "a5", "a5.link", "new"}, 550 * kK, 0},
        {"an age and a cap: the age asks more", {"--older-than=95h", "--max-size=500K"}, 0, 0, 0,
         {"a4", "a5", "a5.link", "new"}, 500 * kK, 95 * 3600},
        {"free space and a cap: the cap asks more", {"--max-size=300K"}, 0, 150 * kK, 0,
         {"a4", "a5", "a5.link", "new"}, 300 * kK, 0},
        {"free space, a cap and an age: the free space asks most", {"--max-size=600K", "--older-than=121h"}, 0,
         250 * kK, 0, {"a4", "a5", "a5.link", "b3.md5", "new"}, 600 * kK, 0},
    };
    for (const Case& c : cases) {
        TempDir dir(4 << 20, 64);
        if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        Recordings rec(dir);
        Args args = c.args;
        const Vfs before = VfsOf(dir);
        if (c.inodesMore > 0)
            args.insert(args.begin(), "--free-inodes=" + std::to_string(before.freeInodes + c.inodesMore));
        if (c.freeMore > 0) args.insert(args.begin(), "--free=" + std::to_string(before.freeBytes + c.freeMore));
        const Names all = dir.Names();
        const RunResult preview = RunKova(dir.path(), With({"-n"}, args));
        EXPECT_EQ(dir.Names(), all) << c.what << ": a preview erases nothing\n" << preview.out;
        const RunResult run = RunKova(dir.path(), args);
        EXPECT_EQ(run.exit, c.exit) << c.what << "\n" << run.out << run.err;
        EXPECT_EQ(preview.exit, run.exit) << c.what;
        EXPECT_EQ(Listed(preview.out), Listed(run.out)) << c.what << "\n" << preview.out << run.out;
        EXPECT_EQ(dir.Names(), c.left) << c.what << "\n" << run.out;
        const Vfs after = VfsOf(dir);
        if (c.heldAtMost >= 0) {
            EXPECT_LE(Held(dir), c.heldAtMost) << c.what;
        }
        if (c.inodesMore > 0) {
            EXPECT_GE(after.freeInodes, before.freeInodes + c.inodesMore) << c.what;
        }
        if (c.freeMore > 0) {
            EXPECT_GE(after.freeBytes, before.freeBytes + c.freeMore) << c.what;
        }
        if (c.noneOlderThanAgo > 0)
            for (const std::string& name : dir.Names()) {
                struct stat st {};
                lstat((dir / name).c_str(), &st);
                EXPECT_GE(st.st_mtime, rec.now - c.noneOlderThanAgo) << c.what << ": " << name;
            }
        EXPECT_NE(run.out.find(" holds: "), std::string::npos) << c.what << "\n" << run.out;
    }
}

// Both free-space limits in one run: the larger holds at the end, and the
// file the room is for is kept out, although it is the oldest.
TEST(HostLimits, RoomForAFileBesideFreeSpaceMeetsTheLargerAndKeepsTheFile) {
    TempDir dir(4 << 20, 64);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    Recordings rec(dir);
    const Vfs before = VfsOf(dir);
    const std::string room = dir / "incoming.iso";
    const int fd = open(room.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, before.freeBytes + 250 * kK), 0);  // sparse: takes no block
    close(fd);
    const timespec old[2] = {{rec.now - 30 * 86400, 0}, {rec.now - 30 * 86400, 0}};
    utimensat(AT_FDCWD, room.c_str(), old, 0);
    const Args args = {"--free=" + std::to_string(before.freeBytes + 150 * kK), "--room-for=incoming.iso"};
    const RunResult preview = RunKova(dir.path(), With({"-n"}, args));
    const RunResult run = RunKova(dir.path(), args);
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(Listed(run.out), (Names{"a1", "a2", "b3"}));
    EXPECT_EQ(Listed(preview.out), Listed(run.out));
    EXPECT_GE(VfsOf(dir).freeBytes, before.freeBytes + 250 * kK);
    EXPECT_TRUE(dir.Exists("incoming.iso"));
    const RunResult missing = RunKova(dir.path(), {"--free=1K", "--room-for=gone.iso"});
    EXPECT_EQ(missing.exit, 4);
    EXPECT_EQ(LastLine(missing.out), ">>> Error in file \"gone.iso\" [4].");
    EXPECT_NE(missing.err.find("--room-for=gone.iso: nothing of that name was found"), std::string::npos)
        << missing.err;
}

// Before anything goes: limits that hold already, marks not crossed, limits
// the disk or the files cannot meet, and limits that are wrong.
TEST(HostLimits, ARunThatCannotOrNeedNotEraseIsRefusedBeforeAnythingGoes) {
    const struct {
        const char* what;
        Args args;
        int exit;
        const char* last;    // the final line
        const char* reason;  // a part of the line on standard error; "" for none
    } cases[] = {
        {"every limit holds", {"--max-size=1M", "--older-than=30d"}, 2, ">>> Every limit holds, no file deleted [2].",
         ""},
        {"a limit holds, the other's mark not crossed", {"--max-size=100K", "--start-above=1M", "--older-than=30d"},
         2, ">>> Every limit that takes part holds, no file deleted [2].", ""},
        {"no start mark crossed", {"--max-size=100K", "--start-above=1M"}, 2,
         ">>> No start mark is crossed, no file deleted [2].", ""},
        {"a free-space mark not crossed", {"--free=100K", "--start-below=50K"}, 2,
         ">>> No start mark is crossed, no file deleted [2].", ""},
        {"a cap the files that take part cannot meet", {"--max-size=50K", "--exclude=a*"}, 9,
         ">>> Error: the files that take part cannot meet --max-size=50K [9].", "--max-size=50K: the files"},
        {"more inodes than there are", {"--free-inodes=65"}, 8,
         ">>> Error: --free-inodes=65 asks more than the file system has [8].", "asks more than the file system"},
        {"more free space than there is, with a cap", {"--free=5M", "--max-size=100K"}, 8,
         ">>> Error: --free=5M asks more than the file system has [8].", ""},
        {"a mark on the wrong side", {"--max-size=300K", "--start-above=200K"}, 3, ">>> Error in the limits [3].",
         "is below --max-size=300K"},
        {"an age not above --min-age", {"--min-age=2d", "--older-than=1d"}, 3, ">>> Error in the limits [3].",
         "must be more than --min-age"},
        {"a brake alone", {"--max-delete=2"}, 3, ">>> Error in the limits [3].", "steer a run that has a limit"},
        {"a size that is none", {"--max-size=lots"}, 3, ">>> Error in the limits [3].", "--max-size=lots: "},
        {"limits with a mode without a space target", {"--max-size=1M", "!"}, 6, ">>> Error in first parameter [6].",
         "the limits (--max-size"},
    };
    for (const auto& c : cases) {
        TempDir dir(4 << 20, 64);
        if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        Recordings rec(dir);
        const Names all = dir.Names();
        const RunResult r = RunKova(dir.path(), c.args);
        EXPECT_EQ(r.exit, c.exit) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(LastLine(r.out), c.last) << c.what;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(dir.Names(), all) << c.what;
        EXPECT_TRUE(Listed(r.out).empty()) << c.what;
    }
}

TEST(HostLimits, TheBrakeStopsBeforeTheEraseThatWouldPassItAndItsPreviewShowsWhere) {
    const struct {
        Args args;
        Names left;
        const char* brakeLine;
    } cases[] = {
        {{"--max-size=100K", "--max-delete=2"}, {"a4", "a5", "a5.link", "b3", "b3.md5", "new"},
         ">>> The brake --max-delete=2 stops the run before \"b3\", at 2 file(s) and 204800 bytes."},
        // The group of b3 would take the count to 4: it is not begun.
        {{"--max-size=100K", "--max-delete=3", "--whole-groups"}, {"a4", "a5", "a5.link", "b3", "b3.md5", "new"},
         ">>> The brake --max-delete=3 stops the run before \"b3\", at 2 file(s) and 204800 bytes."},
        {{"--max-size=100K", "--max-delete=3"}, {"a4", "a5", "a5.link", "b3.md5", "new"},
         ">>> The brake --max-delete=3 stops the run before \"b3.md5\", at 3 file(s) and 307200 bytes."},
        {{"--older-than=1d", "--max-delete-bytes=250K"}, {"a4", "a5", "a5.link", "b3", "b3.md5", "new"},
         ">>> The brake --max-delete-bytes=250K stops the run before \"b3\", at 2 file(s) and 204800 bytes."},
    };
    for (const auto& c : cases) {
        TempDir dir(4 << 20, 64);
        if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        Recordings rec(dir);
        const RunResult preview = RunKova(dir.path(), With({"-n"}, c.args));
        const RunResult json = RunKova(dir.path(), With({"-n", "--json"}, c.args));
        const RunResult run = RunKova(dir.path(), c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(run.exit, 15) << what << "\n" << run.out << run.err;
        EXPECT_EQ(preview.exit, 15) << what;
        EXPECT_EQ(Listed(preview.out), Listed(run.out)) << what;
        EXPECT_EQ(dir.Names(), c.left) << what << "\n" << run.out;
        for (const RunResult* r : {&preview, &run})
            EXPECT_NE(r->out.find(std::string("\n") + c.brakeLine + "\n"), std::string::npos) << what << "\n" << r->out;
        // Where the limit stands when the brake ends the run: measured, as
        // at any end (a preview counts), and in the JSON end object too.
        const std::string limit = ">>> Limit " + c.args[0];
        EXPECT_NE(run.out.find(limit + " is not reached: "), std::string::npos) << what << "\n" << run.out;
        EXPECT_NE(preview.out.find(limit + " would not be reached: "), std::string::npos)
            << what << "\n" << preview.out;
        EXPECT_NE(LastLine(json.out).find("\"measured\":false,\"reached\":false"), std::string::npos) << json.out;
        const std::string count = std::to_string(Listed(run.out).size());
        EXPECT_EQ(LastLine(run.out), ">>> " + count + " file(s) deleted, stopped by the brake [15].") << what;
        EXPECT_EQ(LastLine(preview.out), ">>> " + count + " file(s) could have been deleted, stopped by the brake [15].")
            << what;
    }
}

// What the run counted and what the disk says part where an erased file is
// still held open: its inode comes back only when it is closed.
TEST(HostLimits, ALimitTheDiskDoesNotConfirmEndsWith14NamingIt) {
    TempDir dir(4 << 20, 64);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    Recordings rec(dir);
    const int held = open((dir / "a1").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const std::string ask = "--free-inodes=" + std::to_string(VfsOf(dir).freeInodes + 1);
    const RunResult preview = RunKova(dir.path(), {"-n", ask, "--max-size=550K"});
    EXPECT_EQ(preview.exit, 0) << preview.out;
    const RunResult run = RunKova(dir.path(), {ask, "--max-size=550K"});
    close(held);
    EXPECT_EQ(run.exit, 14) << run.out << run.err;
    EXPECT_EQ(Listed(run.out), Names{"a1"});
    EXPECT_NE(run.out.find(">>> Limit --max-size=550K holds: 516096 bytes held, measured.\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(">>> Limit " + ask + " is not reached: "), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out), ">>> 1 file(s) deleted, " + ask + " not reached [14].");
}

// A file system full of small files is full with bytes free.
TEST(HostLimits, AnInodeFilledFileSystemGetsTheInodesAsked) {
    TempDir dir(4 << 20, 40);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const time_t now = time(nullptr);
    int made = 0;
    for (;; ++made) {
        const std::string name = dir / ("f" + std::to_string(1000 + made));
        const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) break;
        close(fd);
        const timespec times[2] = {{now - 86400 + made, 0}, {now - 86400 + made, 0}};
        utimensat(AT_FDCWD, name.c_str(), times, 0);
    }
    ASSERT_EQ(VfsOf(dir).freeInodes, 0);
    ASSERT_GT(VfsOf(dir).freeBytes, 1 << 20);
    const RunResult r = RunKova(dir.path(), {"--free-inodes=10%"});  // 4 of 40
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_EQ(Listed(r.out), (Names{"f1000", "f1001", "f1002", "f1003"}));
    EXPECT_EQ(VfsOf(dir).freeInodes, 4);
    EXPECT_EQ(static_cast<int>(dir.Names().size()), made - 4);
}

// The root reserve of ext4: what is erased below it fills the reserve
// first, and an unprivileged user's free space (what the run measures)
// does not move; the run counts the limit met, the disk does not.
TEST(HostLimits, FreeSpaceThatGoesIntoTheReserveIsNoLimitReached) {
    TempDir dir;
    const std::string image = dir / "ext4.img", mnt = dir / "mnt";
    mkdir(mnt.c_str(), 0755);
    const std::string make = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -m 50 '" + image +
                             "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mnt + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "cannot make and mount an ext4 image here";
    const time_t now = time(nullptr);
    for (int i = 0; i < 10; ++i) {
        const std::string name = mnt + "/rec" + std::to_string(i);
        std::ofstream(name) << std::string(1 << 20, 'x');
        const timespec t[2] = {{now - 86400 * (20 - i), 0}, {now - 86400 * (20 - i), 0}};
        utimensat(AT_FDCWD, name.c_str(), t, 0);
    }
    struct statvfs v {};
    statvfs(mnt.c_str(), &v);
    const bool inReserve = v.f_bavail == 0 && v.f_bfree > 0;
    const Args args = {"--free=1M", "--older-than=372h"};  // 15.5 days: the five oldest
    const RunResult preview = inReserve ? RunKova(mnt, With({"-n"}, args)) : RunResult{};
    const RunResult run = inReserve ? RunKova(mnt, args) : RunResult{};
    std::system(("umount '" + mnt + "'").c_str());
    if (!inReserve) GTEST_SKIP() << "the files did not fill the image into its reserve";
    EXPECT_EQ(preview.exit, 0) << preview.out;
    EXPECT_EQ(run.exit, 14) << run.out << run.err;
    // The age limit asks for the five oldest, the free space is met by
    // count after the first; on the disk the reserve took most of it.
    EXPECT_EQ(Listed(run.out), (Names{"rec0", "rec1", "rec2", "rec3", "rec4"}));
    EXPECT_NE(run.out.find(">>> Limit --older-than=372h holds: 0 file(s) older left, measured."), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(">>> Limit --free=1M is not reached: "), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out), ">>> 5 file(s) deleted, --free=1M not reached [14].");
}

// A sparse file may claim more bytes than any disk has: room for it is
// more than the file system has (8), as with '$', never a size that wraps
// below zero and reads as a file that was not found (4).
TEST(HostLimits, RoomForASparseFileOfTheLargestSizeAsksMoreThanTheFileSystemHas) {
    TempDir dir(4 << 20, 64);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    Recordings rec(dir);
    ASSERT_EQ(truncate((dir / "new").c_str(), std::numeric_limits<off_t>::max()), 0);
    for (const Args& args : {Args{"--free=100K", "--room-for=new"}, Args{"--free=100K", "--room-for=n*"}}) {
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 8) << r.out << r.err;
        EXPECT_NE(r.err.find("asks more than the file system"), std::string::npos) << r.err;
    }
}

// btrfs reports no inode counts at all (f_files 0): an inode limit there
// would be met or missed by chance, and is refused naming the file system.
TEST(HostLimits, InodesOnAFileSystemThatCountsNoneAreRefused) {
    TempDir dir;
    const std::string image = dir / "btrfs.img", mnt = dir / "mnt";
    mkdir(mnt.c_str(), 0755);
    const std::string make = "truncate -s 128M '" + image + "' && mkfs.btrfs -q '" + image +
                             "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mnt + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "cannot make and mount a btrfs image here";
    {
        std::ofstream(mnt + "/old") << "x";
    }
    const RunResult r = RunKova(mnt, {"--free-inodes=5"});
    std::system(("umount '" + mnt + "'").c_str());
    EXPECT_EQ(r.exit, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("--free-inodes=5: the file system at \"" + mnt + "\" counts no inodes"), std::string::npos)
        << r.err;
    EXPECT_EQ(LastLine(r.out), ">>> Error in the limits [3].");
}

TEST(HostLimits, TheJsonReportCarriesEachLimitAskedBeforeAndAfter) {
    TempDir dir(4 << 20, 64);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    Recordings rec(dir);
    const long long held = Held(dir);
    const RunResult r = RunKova(dir.path(), {"--json", "--max-size=400K", "--older-than=95h", "--max-delete=10"});
    ASSERT_EQ(r.exit, 0) << r.out << r.err;
    const std::string size = "{\"limit\":\"max_size\",\"given\":\"--max-size=400K\",\"asked\":409600,\"before\":" +
                             std::to_string(held) + ",\"takes_part\":true,\"start_mark\":null";
    const size_t summary = r.out.find("{\"type\":\"summary\"");
    const size_t end = r.out.find("{\"type\":\"end\"");
    ASSERT_NE(summary, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(r.out.find("\"target\":null,\"limits\":[" + size + "},{\"limit\":\"older_than\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(size + ",\"after\":" + std::to_string(Held(dir)) + ",\"measured\":true,\"reached\":true}", end),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"after\":0,\"measured\":true,\"reached\":true}]}", end), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(">>> "), std::string::npos) << "no text in a JSON report";
}

}  // namespace
}  // namespace kova::hosttest
