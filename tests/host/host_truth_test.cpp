// What the report says must hold on the disk: runs of the built kova on
// small real directories, each set up to show one way the two could part
// (names of one file, the file a run makes room for, files the user may
// not erase, a mask the target cannot be met within, space that does not
// come back, the program's own file, a change of the clocks), checked
// against the files left, the exit code and the figures the file system
// gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

using Names = std::vector<std::string>;
constexpr long kNobody = 65534;

long Allocated(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_blocks) * 512 : -1;
}

long long FreeBytes(const std::string& path) {
    struct statvfs v {};
    statvfs(path.c_str(), &v);
    return static_cast<long long>(v.f_bavail) * static_cast<long long>(v.f_frsize);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Erasable(long bytes) { return ">>> " + std::to_string(bytes) + " are erasable."; }

TEST(HostTruth, NamesOfOneFileGoTogetherAndCountItsBlocksOnce) {
    TempDir dir(1 << 20);  // a file system of its own: its free space stays put
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const time_t old = Utc(2010, 1, 1);
    dir.File("a.pdf", 100000, old);
    ASSERT_EQ(link((dir / "a.pdf").c_str(), (dir / "b.pdf").c_str()), 0);
    dir.File("c.txt", 10, Utc(2020, 1, 1));
    const long pair = Allocated(dir / "a.pdf"), c = Allocated(dir / "c.txt");
    const std::string group = "(2010-01-01) [00:00:00]";
    // The preview promises both names, the blocks on the last of them.
    const RunResult preview = RunKova(dir.path(), {"%" + std::to_string(FreeBytes(dir.path()) + pair)});
    EXPECT_TRUE(Has(preview.out, Erasable(pair + c))) << preview.out;
    EXPECT_TRUE(Has(preview.out, " - a.pdf 0 0 " + group + " - would be deleted (0).")) << preview.out;
    EXPECT_TRUE(Has(preview.out, " - b.pdf " + std::to_string(pair) + " " + std::to_string(pair) + " " + group))
        << preview.out;
    // The run erases both: the first name's unlink is no change of the other.
    const RunResult r = RunKova(dir.path(), {"!"});
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, ">>> 2 file(s) deleted [0].")) << r.out;
    EXPECT_EQ(dir.Names(), Names{"c.txt"});
    EXPECT_EQ(r.err, "");
}

TEST(HostTruth, TheFileARunMakesRoomForNeverTakesPart) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("big.iso", 300000, Utc(2001, 1, 1));  // the oldest
    dir.File("old.log", 400000, Utc(2002, 1, 1));
    dir.File("filler", 250000, Utc(2020, 1, 1));
    ASSERT_EQ(symlink("big.iso", (dir / "iso-link").c_str()), 0);
    const long bigAndFiller = Allocated(dir / "old.log") + Allocated(dir / "filler");
    for (const char* mode : {"&big.iso", "&iso-link", "&*.iso"}) {
        const RunResult preview = RunKova(dir.path(), {mode});
        EXPECT_EQ(preview.exit, 0) << mode << "\n" << preview.out;
        EXPECT_FALSE(Has(preview.out, " - big.iso ")) << mode << "\n" << preview.out;
        EXPECT_TRUE(Has(preview.out, Erasable(bigAndFiller))) << mode << "\n" << preview.out;
    }
    const RunResult r = RunKova(dir.path(), {"$" + dir.path() + "/big.iso"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(dir.Names(), (Names{"big.iso", "filler", "iso-link"}));
    EXPECT_GE(FreeBytes(dir.path()), 300000);
}

TEST(HostTruth, FilesTheUserMayNotEraseAreKeptOutAndTheRunGoesOn) {
    TempDir dir(1 << 20);  // a file system of its own: its free space stays put
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("ro.txt", 10, Utc(1995, 1, 1), 0444);  // kept out also when kova runs as root
    dir.File("rw.txt", 10, Utc(2000, 1, 1));
    dir.File("new.txt", 10, Utc(2010, 1, 1));
    const long both = Allocated(dir / "rw.txt") + Allocated(dir / "new.txt");
    const RunResult r = RunKova(dir.path(), {"!"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, Erasable(both))) << r.out;
    EXPECT_FALSE(Has(r.out, "ro.txt"));
    EXPECT_EQ(dir.Names(), (Names{"new.txt", "ro.txt"}));
    EXPECT_EQ(r.err, "");
    // What only such files hold is out of reach: refused before anything goes.
    const long left = Allocated(dir / "new.txt");
    const RunResult all = RunKova(dir.path(), {"#" + std::to_string(FreeBytes(dir.path()) + left + 4096)});
    EXPECT_EQ(all.exit, 9) << all.out;
    EXPECT_EQ(dir.Names(), (Names{"new.txt", "ro.txt"}));
}

TEST(HostTruth, AnotherUsersFileInAStickyDirectoryIsKeptOut) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    dir.File("roots.tmp", 10, Utc(1995, 1, 1));
    dir.File("mine.tmp", 10, Utc(2000, 1, 1));
    dir.File("mine-too.tmp", 10, Utc(2005, 1, 1));
    ASSERT_EQ(chown((dir / "mine.tmp").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown((dir / "mine-too.tmp").c_str(), kNobody, kNobody), 0);
    const long mine = Allocated(dir / "mine.tmp") + Allocated(dir / "mine-too.tmp");
    RunOptions o;
    o.uid = kNobody;
    const RunResult r = RunKova(dir.path(), {"!"}, o);
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, Erasable(mine))) << r.out;
    EXPECT_EQ(dir.Names(), (Names{"mine-too.tmp", "roots.tmp"}));
}

TEST(HostTruth, ATargetTheMaskCannotReachIsRefusedBeforeAnythingGoes) {
    TempDir dir(4 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    for (int i = 0; i < 5; ++i) dir.File("f1" + std::to_string(i) + ".log", 10, Utc(2000, 1, 1 + i));
    dir.File("big.dat", 1 << 20, Utc(1999, 1, 1));
    const long masked = 5 * Allocated(dir / "f10.log");
    const long long free = FreeBytes(dir.path());
    // Within the whole directory, beyond the files of the mask.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"#" + std::to_string(free + masked + 8192), "+f1?.log"},
          std::vector<std::string>{"%" + std::to_string(free + masked + 8192), "+f1?.log"},
          std::vector<std::string>{"#" + std::to_string(free + 4096), "+*.bak"}}) {
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 9) << args[0] << " " << args[1] << "\n" << r.out;
        EXPECT_TRUE(Has(r.out, ">>> Error: requested space larger than directory size [9].")) << r.out;
    }
    EXPECT_EQ(dir.Names().size(), 6u);
}

TEST(HostTruth, SpaceThatDoesNotComeBackIsNoTargetMet) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("held.bin", 500000, Utc(2000, 1, 1));
    dir.File("new.bin", 10, Utc(2020, 1, 1));
    // Another process keeps the oldest file open: its blocks stay taken.
    const int held = open((dir / "held.bin").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const long long asked = FreeBytes(dir.path()) + 400000;
    const RunResult r = RunKova(dir.path(), {"#" + std::to_string(asked)});
    close(held);
    EXPECT_EQ(r.exit, 14) << r.out;
    EXPECT_FALSE(dir.Exists("held.bin"));
    EXPECT_TRUE(Has(r.out, " bytes have been freed.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, " counted as freed, ")) << r.out;
    EXPECT_TRUE(Has(r.out, " free now.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, ">>> 1 file(s) deleted, target not reached [14].\n")) << r.out;
    // The process that holds it is named, where /proc tells.
    EXPECT_EQ(r.err, "kova: erased but still held open, so their space has not come back yet: \"held.bin\" (pid " +
                         std::to_string(getpid()) + ")\n");
    // Once the file is closed the space is back, and the same target is met.
    const RunResult again = RunKova(dir.path(), {"#" + std::to_string(FreeBytes(dir.path()))});
    EXPECT_EQ(again.exit, 2) << again.out;
}

// What a run meets of the system's table of locks, which says which files
// may be held (a preloaded open and unlink change it).
enum class Table {
    AsItIs,
    LockedDuringRun,  // "b" is locked right after the first unlink
    Unreadable,       // /proc/locks cannot be opened: each file is tested itself
    ListsFreeFile,    // it names "a1" under a lock that has gone
    OtherPidNamespace,  // the run in a PID namespace of its own, whose table hides the caller's locks
};

// A run of kova in dir with the table as the case has it; false where
// this machine cannot set it so.
bool RunWithTable(const std::string& dir, Table table, const std::vector<std::string>& args, long uid,
                  RunResult& r) {
    std::vector<std::pair<const char*, std::string>> settings;
    TempDir elsewhere;
    RunOptions o;
    o.uid = uid;
    if (table == Table::LockedDuringRun) settings.emplace_back("KOVA_LOCK_AFTER_UNLINK", dir + "/b");
    if (table == Table::Unreadable) settings.emplace_back("KOVA_PROC_LOCKS", "");
    if (table == Table::ListsFreeFile) {
        struct stat st {};
        if (stat((dir + "/a1").c_str(), &st) != 0) return false;
        char file[64];
        snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino));
        const std::string path = elsewhere / "locks";
        std::ofstream(path) << "1: POSIX  ADVISORY  WRITE 1 00:01:2 0 EOF\n"
                            << "2: FLOCK  ADVISORY  WRITE 1 " << file << " 0 EOF\n"
                            << "2: -> FLOCK  ADVISORY  WRITE 2 " << file << " 0 EOF\n"
                            << "3: OFDLCK ADVISORY  READ  -1 " << file << " 0 EOF\n";
        settings.emplace_back("KOVA_PROC_LOCKS", path);
    }
    if (table == Table::OtherPidNamespace) {
        if (geteuid() != 0 || system("unshare -p -f --mount-proc true 2>/dev/null") != 0) return false;
        o.through = {"/usr/bin/unshare", "-p", "-f", "--mount-proc"};
    }
    for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    if (!settings.empty()) {
        setenv("LD_PRELOAD", KOVA_LOCK_STAND_IN, 1);
        // A sanitizer build wants its run-time first; the preload comes before it.
        setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    }
    r = RunKova(dir, args, o);
    unsetenv("LD_PRELOAD");
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    for (const auto& [name, value] : settings) unsetenv(name);
    return true;
}

// A file another process holds a BSD lock on is in use: at its turn it is
// kept out (said before the final line), and the run goes on with the
// others, the next group standing in for a group kept out whole. A
// listing asks nothing of it, and a file this user cannot open for the
// test is judged as any other. The system's table of locks only spares
// the test of files it does not list: a lock taken during the run is seen
// at a later turn, a lock it lists that has gone keeps nothing out, and
// where the table cannot be trusted or read each file is tested.
TEST(HostTruth, AFileHeldUnderALockIsKeptOutAtItsTurnAndTheRunGoesOn) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> locked;  // before the run, by this process
        long uid;
        Names left;
        std::vector<std::string> said;  // in the report, in this order
        Table table = Table::AsItIs;
    };
    const std::string keptOne = ">>> Kept out at their turn: 1 held under a lock (";
    const std::vector<Case> cases = {
        {"one of the oldest group", {"!"}, {"a1"}, -1, {"a1", "b", "c"}, {" - a2 ", keptOne, ">>> 1 file(s) deleted [0]."}},
        {"the oldest group whole: the next is erased", {"!"}, {"a1", "a2"}, -1, {"a1", "a2", "c"},
         {" - b ", ">>> Kept out at their turn: 2 held under a lock (", ">>> 1 file(s) deleted [0]."}},
        {"a preview", {"-n", "!"}, {"a2"}, -1, {"a1", "a2", "b", "c"}, {" - a1 ", keptOne, " 1 file(s) could have"}},
        {"a listing lists it", {"--json", "?"}, {"a1"}, -1, {"a1", "a2", "b", "c"},
         {"\"name\":\"a1\"", "\"held_under_lock\":{\"files\":0,\"bytes\":0}"}},
        {"the JSON end", {"--json", "!"}, {"a1"}, -1, {"a1", "b", "c"}, {"\"held_under_lock\":{\"files\":1,"}},
        {"one this user cannot open", {"!"}, {"a1"}, kNobody, {"b", "c"}, {" - a1 ", " - a2 ", ">>> 2 file(s) deleted"}},
        {"a lock taken during the run, seen at a later group", {"--older-than=1d"}, {}, -1, {"b"},
         {" - a1 ", " - a2 ", " - c ", keptOne}, Table::LockedDuringRun},
        {"a lock the table lists that has gone", {"!"}, {}, -1, {"b", "c"}, {" - a1 ", " - a2 ", ">>> 2 file(s) deleted"},
         Table::ListsFreeFile},
        {"the table unreadable", {"!"}, {"a1"}, -1, {"a1", "b", "c"}, {" - a2 ", keptOne, ">>> 1 file(s) deleted [0]."},
         Table::Unreadable},
        {"the table hides the lock: another PID namespace", {"!"}, {"a1"}, -1, {"a1", "b", "c"},
         {" - a2 ", keptOne, ">>> 1 file(s) deleted [0]."}, Table::OtherPidNamespace},
    };
    for (const Case& c : cases) {
        if (c.uid >= 0 && geteuid() != 0) continue;
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        dir.File("a1", 10, Utc(1990, 1, 1), 0600);
        dir.File("a2", 10, Utc(1990, 1, 1), 0666);
        dir.File("b", 10, Utc(1991, 1, 1), 0666);
        dir.File("c", 10, Utc(1992, 1, 1), 0666);
        std::vector<int> held;
        for (const std::string& name : c.locked) {
            held.push_back(open((dir / name).c_str(), O_RDONLY));
            ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
        }
        RunResult r;
        const bool ran = RunWithTable(dir.path(), c.table, c.args, c.uid, r);
        for (int fd : held) close(fd);
        if (!ran) continue;  // this machine cannot set the table so
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(dir.Names(), c.left) << c.what << "\n" << r.out;
        size_t at = 0;
        for (const std::string& part : c.said) {
            at = r.out.find(part, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << part << "\n" << r.out;
            if (at == std::string::npos) break;
        }
        const bool keptOut = c.uid < 0 && c.args.back() != "?";
        for (const std::string& name : c.locked) {
            const std::string listed = c.args.front() == "--json" ? "\"name\":\"" + name + "\"" : " - " + name + " ";
            EXPECT_EQ(Has(r.out, listed), !keptOut) << c.what << ": " << name;
        }
    }
}

// Where every file a target needs is held at its turn, nothing is freed:
// the run says only what the disk says and ends short of its target, with
// no line of bytes freed.
TEST(HostTruth, ATargetWhoseFilesAreAllHeldFreesNothingAndSaysNoBytesFreed) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("a", 100000, Utc(1990, 1, 1));
    const int held = open((dir / "a").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const RunResult r = RunKova(dir.path(), {"#" + std::to_string(FiguresOf(dir.path()).free + 50000)});
    close(held);
    EXPECT_EQ(r.exit, 14) << r.out;
    EXPECT_FALSE(Has(r.out, "have been freed")) << r.out;
    EXPECT_TRUE(Has(r.out, ">>> 0 file(s) deleted, target not reached [14].")) << r.out;
    EXPECT_EQ(dir.Names(), Names{"a"});
}

TEST(HostTruth, TheProgramKnowsItsOwnFileAlsoThroughTheLoaderAndNoNameIsSpecial) {
    const std::string loader = "/lib64/ld-linux-x86-64.so.2";
    if (access(loader.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << loader;
    TempDir dir;
    const std::string copy = dir / "kova";
    std::filesystem::copy_file(KovaBinary(), copy);
    const timespec t[2] = {{Utc(1980, 1, 1), 0}, {Utc(1980, 1, 1), 0}};
    utimensat(AT_FDCWD, copy.c_str(), t, 0);
    dir.File("KOVA.EXE", 10, Utc(1985, 1, 1));
    dir.File("Z:\\tmp\\x\\KOVA.EXE", 10, Utc(1985, 1, 1));
    dir.File("new.txt", 10, Utc(2020, 1, 1));
    RunOptions o;
    o.program = copy;
    o.loader = loader;
    const RunResult r = RunKova(dir.path(), {"!"}, o);
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, " are taken by kova.")) << r.out;
    EXPECT_TRUE(Has(r.out, ">>> 2 file(s) deleted [0].")) << r.out;
    EXPECT_EQ(dir.Names(), (Names{"kova", "new.txt"}));
    EXPECT_EQ(r.err, "");
}

TEST(HostTruth, OldestFirstInRealTimeAcrossTheFallBackHour) {
    TempDir dir;
    // 2024-11-03 in New York: 01:50 EDT, then an hour later 01:10 EST.
    dir.File("earlier", 10, 1730613000);
    dir.File("later", 10, 1730614200);
    RunOptions o;
    o.tz = "America/New_York";
    const RunResult r = RunKova(dir.path(), {"!"}, o);
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, " - earlier ")) << r.out;
    EXPECT_TRUE(Has(r.out, "(2024-11-03) [01:50:00] - deleted")) << r.out;
    EXPECT_EQ(dir.Names(), Names{"later"});
    EXPECT_EQ(Count(r.out, " - deleted"), 1u);
}

}  // namespace
}  // namespace kova::hosttest
