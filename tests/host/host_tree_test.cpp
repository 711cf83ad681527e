// kova -r on real trees: one oldest-first pool over a directory and every
// directory below it, names shown from the top, the rules on the pool, and
// where the walk must not go (another mount, a bind mount of the same file
// system, a link, a directory this user may not read, one held under
// flock, a hidden one) — each on a tmpfs of its own where the test may
// mount one. A directory swapped for a link during the run, a tree deeper
// than PATH_MAX and one wider than the descriptor limit.
#include <fcntl.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
constexpr long kNobody = 65534;

// A file at a path from the top, its directories made as needed.
void Put(const TempDir& dir, const std::string& path, time_t mtime, size_t size = 100) {
    fs::create_directories(fs::path(dir / path).parent_path());
    dir.File(path, size, mtime);
}

// Every regular file below the top, as paths from it, sorted.
Names FilesBelow(const TempDir& dir) {
    Names names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (!e.is_symlink() && e.is_regular_file())
            names.push_back(fs::relative(e.path(), dir.path()).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A recorder's tree: two cameras, days below them, one file at the top.
void Recorder(const TempDir& dir) {
    Put(dir, "cam1/2026-12-01/10-00.mp4", Utc(2026, 12, 1, 10));
    Put(dir, "cam1/2026-12-01/11-00.mp4", Utc(2026, 12, 1, 11));
    Put(dir, "cam1/2026-12-02/10-00.mp4", Utc(2026, 12, 2, 10));
    Put(dir, "cam2/2026-12-01/09-00.mp4", Utc(2026, 12, 1, 9));
    Put(dir, "cam2/2026-12-01/10-00.mp4", Utc(2026, 12, 1, 10));  // shares a stamp with cam1's
    Put(dir, "cam2/2026-12-01/10-00.jpg", Utc(2026, 12, 1, 10));
    Put(dir, "index.db", Utc(2026, 11, 1));
}

// Runs kova with a preload (swap_after_unlink unless told) and these of
// its settings.
RunResult RunWithPreload(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::pair<const char*, std::string>>& settings,
                         const char* preload = KOVA_SWAP_AFTER_UNLINK, const RunOptions& options = {}) {
    for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
    setenv("LD_PRELOAD", preload, 1);
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    // A sanitizer build wants its run-time first; the preload comes before it.
    setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    const RunResult r = RunKova(dir, args, options);
    unsetenv("LD_PRELOAD");
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    for (const auto& [name, value] : settings) unsetenv(name);
    return r;
}

TEST(HostTree, TheFilesOfEveryDirectoryBelowAreOnePoolInOneOldestFirstOrder) {
    TempDir dir;
    Recorder(dir);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Names listed;
    };
    const std::vector<Case> cases = {
        {"every file, oldest first across directories; a shared stamp in walk order",
         {"-r", "?"},
         {"index.db", "cam2/2026-12-01/09-00.mp4", "cam1/2026-12-01/10-00.mp4", "cam2/2026-12-01/10-00.jpg",
          "cam2/2026-12-01/10-00.mp4", "cam1/2026-12-01/11-00.mp4", "cam1/2026-12-02/10-00.mp4"}},
        {"the mask matches the last part",
         {"-r", "?", "+10-*"},
         {"cam1/2026-12-01/10-00.mp4", "cam2/2026-12-01/10-00.jpg", "cam2/2026-12-01/10-00.mp4",
          "cam1/2026-12-02/10-00.mp4"}},
        {"--keep-newest counts across the tree, a group never split",
         {"-r", "--keep-newest=3", "?"},
         {"index.db", "cam2/2026-12-01/09-00.mp4"}},
        {"--exclude by name matches the last part",
         {"-r", "--exclude=*.jpg", "--exclude=index.*", "?"},
         {"cam2/2026-12-01/09-00.mp4", "cam1/2026-12-01/10-00.mp4", "cam2/2026-12-01/10-00.mp4",
          "cam1/2026-12-01/11-00.mp4", "cam1/2026-12-02/10-00.mp4"}},
        {"--exclude with a '/' matches the path, '*' crossing '/'",
         {"-r", "--exclude=cam1/*", "?"},
         {"index.db", "cam2/2026-12-01/09-00.mp4", "cam2/2026-12-01/10-00.jpg", "cam2/2026-12-01/10-00.mp4"}},
        {"--exclude-dir keeps a directory out by name, at any depth",
         {"-r", "--exclude-dir=2026-12-01", "?"},
         {"index.db", "cam1/2026-12-02/10-00.mp4"}},
        {"--exclude-dir with a '/' by its path",
         {"-r", "--exclude-dir=cam2/*", "?"},
         {"index.db", "cam1/2026-12-01/10-00.mp4", "cam1/2026-12-01/11-00.mp4", "cam1/2026-12-02/10-00.mp4"}},
        {"without -r, the top alone", {"?"}, {"index.db"}},
    };
    for (const Case& c : cases) {
        const RunResult r = RunKova(dir.path(), c.args);
        EXPECT_EQ(r.exit, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(Listed(r.out), c.listed) << c.what << "\n" << r.out;
    }
    const RunResult r = RunKova(dir.path(), {"-r", "?"});
    EXPECT_NE(r.out.find(">>> Directory " + dir.path() + " uses "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">>> 5 directories below it were read.\n"), std::string::npos) << r.out;
}

TEST(HostTree, TreeRulesWithoutRecursiveAreRefused) {
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--exclude=a/b", "?"},
                                                 {"--exclude-dir=x", "?"},
                                                 {"--keep-empty-dirs", "?"}}) {
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 6) << args[0] << r.err;  // a bad option
        EXPECT_NE(r.err.find(args[0].substr(0, args[0].find('='))), std::string::npos) << r.err;
    }
}

TEST(HostTree, ErasingGoesThroughEachFilesDirectoryAndLinksCountOnce) {
    TempDir dir;
    Recorder(dir);
    const RunResult oldest = RunKova(dir.path(), {"-r", "!"});
    EXPECT_EQ(oldest.exit, 0) << oldest.err;
    EXPECT_FALSE(dir.Exists("index.db"));
    // The oldest group of the pool, wherever its files lie.
    Put(dir, "a/x", Utc(2000, 1, 1));
    Put(dir, "b/c/y", Utc(2000, 1, 1));
    const RunResult group = RunKova(dir.path(), {"-r", "!"});
    EXPECT_EQ(group.exit, 0) << group.err;
    EXPECT_EQ(Listed(group.out), (Names{"a/x", "b/c/y"})) << group.out;
    EXPECT_EQ(FilesBelow(dir), (Names{"cam1/2026-12-01/10-00.mp4", "cam1/2026-12-01/11-00.mp4",
                                      "cam1/2026-12-02/10-00.mp4", "cam2/2026-12-01/09-00.mp4",
                                      "cam2/2026-12-01/10-00.jpg", "cam2/2026-12-01/10-00.mp4"}));

    // A hard link pair inside the tree counts its blocks once, at the last
    // name in the run's order; one with a name outside counts nothing.
    TempDir links;
    TempDir outside;
    const long c = FiguresOf(links.path()).cluster;
    Put(links, "p/one", Utc(2001, 1, 1), 10);
    fs::create_directories(links / "q");
    ASSERT_EQ(link((links / "p/one").c_str(), (links / "q/two").c_str()), 0);
    Put(links, "r/alone", Utc(2001, 1, 1), 10);
    ASSERT_EQ(link((links / "r/alone").c_str(), (outside / "elsewhere").c_str()), 0);
    const RunResult counted = RunKova(links.path(), {"-r", "?"});
    EXPECT_NE(counted.out.find(">>> " + std::to_string(c) + " are erasable."), std::string::npos) << counted.out;
    EXPECT_NE(counted.out.find(" - p/one 0 "), std::string::npos) << counted.out;
    EXPECT_NE(counted.out.find(" - q/two " + std::to_string(c) + " "), std::string::npos) << counted.out;
    EXPECT_NE(counted.out.find(" - r/alone 0 "), std::string::npos) << counted.out;
}

TEST(HostTree, TheWalkStaysOnItsMountAndNeverFollowsALink) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    TempDir outside;
    Put(dir, "kept/old", Utc(2001, 1, 1));
    Put(outside, "victim", Utc(1999, 1, 1));
    ASSERT_EQ(symlink(outside.path().c_str(), (dir / "link").c_str()), 0);
    Put(dir, "mnt/.keep", Utc(2020, 1, 1));
    ASSERT_EQ(mount("tmpfs", (dir / "mnt").c_str(), "tmpfs", 0, "size=1m"), 0);
    Put(dir, "mnt/inside", Utc(1998, 1, 1));
    Put(dir, "src/bound", Utc(1997, 1, 1));
    fs::create_directories(dir / "bind");
    ASSERT_EQ(mount((dir / "src").c_str(), (dir / "bind").c_str(), nullptr, MS_BIND, nullptr), 0);
    Put(dir, ".hidden/secret", Utc(1996, 1, 1));
    Put(dir, "closed/shut", Utc(1995, 1, 1));
    chmod((dir / "closed").c_str(), 0700);
    Put(dir, "busy/held", Utc(1994, 1, 1));
    const int held = open((dir / "busy").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    RunOptions asNobody;
    asNobody.uid = kNobody;
    for (const char* open : {"", "/kept", "/src"}) chmod((dir.path() + open).c_str(), 0777);
    const RunResult r = RunKova(dir.path(), {"-r", "?"}, asNobody);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Listed(r.out), (Names{"src/bound", "kept/old"})) << r.out;
    EXPECT_NE(r.out.find(">>> 2 directories below it were read.\n>>> Kept out: 5 directories unread (1 hidden, 2 on "
                         "another mount, 1 unreadable, 1 locked by another process)."),
              std::string::npos)
        << r.out;

    const RunResult erased = RunKova(dir.path(), {"-r", "--exclude-dir=src", "!"});
    EXPECT_EQ(erased.exit, 0) << erased.err;
    EXPECT_EQ(Listed(erased.out), (Names{"closed/shut"})) << erased.out;  // root may read it
    EXPECT_TRUE(outside.Exists("victim"));
    EXPECT_TRUE(fs::exists(dir / "mnt/inside"));
    EXPECT_TRUE(fs::exists(dir / "busy/held"));
    close(held);
    umount2((dir / "bind").c_str(), MNT_DETACH);
    umount2((dir / "mnt").c_str(), MNT_DETACH);
}

TEST(HostTree, ADirectorySwappedForALinkDuringTheRunLendsNoFile) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    TempDir outside;
    // More directories than the run keeps open: d00's is closed by the
    // time its file's turn comes, and opened again.
    for (int i = 0; i < 24; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%02d/f", i);
        Put(dir, name, Utc(2010, 1, 1) + i);
    }
    Put(dir, "d23/first", Utc(2000, 1, 1));
    Put(outside, "f", Utc(2010, 1, 1));  // what d00/f would be, through the link
    const DriveFigures d = FiguresOf(dir.path());
    // Room that takes every file.
    const std::string target = "#" + std::to_string(d.free + 25 * d.cluster);
    // With 64 descriptors the run keeps 16 directories open.
    rlimit before {};
    getrlimit(RLIMIT_NOFILE, &before);
    rlimit low = before;
    low.rlim_cur = low.rlim_max = 64;  // as ulimit -n 64 sets it: soft and hard
    setrlimit(RLIMIT_NOFILE, &low);
    const RunResult r =
        RunWithPreload(dir.path(), {"-r", target}, {{"KOVA_SWAP_DIR", dir / "d00"}, {"KOVA_SWAP_TO", outside.path()}});
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(fs::is_symlink(dir / "d00")) << "the swap was made";
    EXPECT_TRUE(outside.Exists("f"));
    EXPECT_TRUE(fs::exists(dir / "d00.old/f"));
    EXPECT_NE(r.err.find("the directory \"d00\" vanished or was replaced since it was read: its files are passed "
                         "over"),
              std::string::npos)
        << r.err;
    Names left = FilesBelow(dir);
    EXPECT_EQ(left, (Names{"d00.old/f"})) << r.out;
    EXPECT_NE(r.exit, 0) << "the target was not met";
}

TEST(HostTree, ATreeDeeperThanPathMaxAndWiderThanTheDescriptorLimitWorks) {
    TempDir dir(4 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    // Deeper than PATH_MAX: made a level at a time from the one above.
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const std::string level(100, 'd');
    size_t depth = 0;
    for (; depth * (level.size() + 1) < PATH_MAX + 400; ++depth) {
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
        const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    const int file = openat(fd, "deep", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "x", 1), 1);
    close(file);
    const timespec old[2] = {{Utc(2000, 1, 1), 0}, {Utc(2000, 1, 1), 0}};
    utimensat(fd, "deep", old, 0);
    close(fd);
    // Wider than the descriptor limit the run gets.
    for (int i = 0; i < 100; ++i) Put(dir, "w" + std::to_string(100 + i) + "/f", Utc(2005, 1, 1) + i);
    const DriveFigures d = FiguresOf(dir.path());
    rlimit before {};
    getrlimit(RLIMIT_NOFILE, &before);
    rlimit low = before;
    low.rlim_cur = low.rlim_max = 64;  // as ulimit -n 64 sets it: soft and hard
    setrlimit(RLIMIT_NOFILE, &low);
    // Room that takes the deep file and the oldest half of the others.
    const RunResult r = RunKova(dir.path(), {"-r", "#" + std::to_string(d.free + 51 * d.cluster)});
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(r.exit, 0) << r.err;
    std::string deepPath;
    for (size_t i = 0; i < depth; ++i) deepPath += level + "/";
    EXPECT_NE(r.out.find(" - " + deepPath + "deep "), std::string::npos) << r.out.substr(0, 600);
    Names left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (fs::exists(e.path() / "f")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 50u) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_EQ(left.front(), "w150");
}

// Days below months below a year; one day holds a hidden file, and one
// directory was empty before the run.
void Days(const TempDir& dir) {
    Put(dir, "2025/10/01/e", Utc(2025, 10, 1));
    Put(dir, "2026/11/01/a", Utc(2026, 11, 1));
    Put(dir, "2026/11/02/b", Utc(2026, 11, 2));
    Put(dir, "2026/11/03/keep/.x", Utc(2026, 11, 3));
    Put(dir, "2026/12/01/c", Utc(2026, 12, 1));
    Put(dir, "2026/12/01/d", Utc(2026, 12, 1));
    fs::create_directories(dir / "2026/12/empty");
    fs::create_directories(dir / "2027/01/empty");
    Put(dir, "new", Utc(2027, 1, 1));
}

Names DirectoriesBelow(const TempDir& dir) {
    Names names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_directory()) names.push_back(fs::relative(e.path(), dir.path()).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostTree, TheDirectoriesARunEmptiesAreRemovedDeepestFirstAndAPreviewListsThem) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* added;  // a file a writer makes right after the first erase
        Names removed;      // as the preview lists them, each before the one above it
        Names left;
    };
    const Names all = {"2025",       "2025/10",         "2025/10/01", "2026",          "2026/11",
                       "2026/11/01", "2026/11/02",      "2026/11/03", "2026/11/03/keep", "2026/12",
                       "2026/12/01", "2026/12/empty",   "2027",       "2027/01",       "2027/01/empty"};
    const std::vector<Case> cases = {
        {"days, and a month and year whose every day went; never one that holds a kept file or was empty before",
         {},
         nullptr,
         {"2026/12/01/", "2026/11/02/", "2026/11/01/", "2025/10/01/", "2025/10/", "2025/"},  // in the order they go
         {"2026", "2026/11", "2026/11/03", "2026/11/03/keep", "2026/12", "2026/12/empty", "2027", "2027/01",
          "2027/01/empty"}},
        {"--keep-empty-dirs", {"--keep-empty-dirs"}, nullptr, {}, all},
        {"a directory a writer adds to stays, and so do those above it, quietly",
         {},
         "2025/10/01/late",
         {"2026/12/01/", "2026/11/02/", "2026/11/01/", "2025/10/01/", "2025/10/", "2025/"},
         {"2025", "2025/10", "2025/10/01", "2026", "2026/11", "2026/11/03", "2026/11/03/keep", "2026/12",
          "2026/12/empty", "2027", "2027/01", "2027/01/empty"}},
    };
    for (const Case& c : cases) {
        TempDir dir(1 << 20);
        if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
        Days(dir);
        const DriveFigures d = FiguresOf(dir.path());
        std::vector<std::string> args = {"-r"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("#" + std::to_string(d.free + 5 * d.cluster));  // every file but the newest
        std::vector<std::string> preview = args;
        preview.insert(preview.begin(), "-n");
        const RunResult p = RunKova(dir.path(), preview);
        EXPECT_EQ(p.exit, 0) << c.what << p.err;
        Names listed;
        for (size_t at = 0; (at = p.out.find(" would be removed\n", at)) != std::string::npos; ++at)
            listed.push_back(p.out.substr(p.out.rfind(" - ", at) + 3, at - p.out.rfind(" - ", at) - 3));
        EXPECT_EQ(listed, c.removed) << c.what << p.out;
        const RunResult r = c.added ? RunWithPreload(dir.path(), args, {{"KOVA_ADD_FILE", dir / c.added}})
                                    : RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 0) << c.what << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(DirectoriesBelow(dir), c.left) << c.what;
        const size_t went = all.size() - c.left.size();
        if (went > 0) {
            EXPECT_NE(r.out.find(">>> " + std::to_string(went) + " directories emptied were removed.\n"),
                      std::string::npos)
                << c.what << r.out;
        }
        EXPECT_NE(r.out.find(">>> 5 file(s) deleted"), std::string::npos) << c.what << r.out;
    }
}

// A random tree: directories up to three deep, files with stamps from a
// few (so groups span directories), some hidden, some directories empty.
void RandomTree(const TempDir& dir, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::vector<std::string> dirs = {""};
    for (int i = 0; i < 12; ++i) {
        const std::string parent = dirs[pick(static_cast<unsigned>(dirs.size()))];
        if (std::count(parent.begin(), parent.end(), '/') >= 3) continue;
        dirs.push_back(parent + "d" + std::to_string(i) + "/");
        fs::create_directories(dir / dirs.back());
    }
    for (int i = 0; i < 40; ++i) {
        const std::string& at = dirs[pick(static_cast<unsigned>(dirs.size()))];
        const std::string name = (pick(8) == 0 ? ".f" : "f") + std::to_string(i);
        dir.File(at + name, 1 + pick(9000), Utc(2020, 1, 1) + 3600 * pick(15));
    }
}

Names DeletedIn(const std::string& report, const char* fate) {
    Names names;
    for (const std::string& line : Listed(report + "\n")) names.push_back(line);
    Names gone;
    size_t at = 0;
    for (const std::string& n : names) {
        at = report.find(" - " + n + " ", at);
        const size_t end = report.find('\n', at);
        if (report.substr(at, end - at).find(fate) != std::string::npos) gone.push_back(n);
    }
    return gone;
}

// Every file is named by its own directory's path, also where directories
// without entries, or with directories alone, lie between those with files.
TEST(HostTree, TheListingNamesEveryFileOfRandomTreesByItsPath) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        TempDir dir(1 << 20);
        if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
        RandomTree(dir, seed);
        fs::create_directories(dir / "d00/empty");
        fs::create_directories(dir / "zz/empty");
        Names shown;
        for (const std::string& path : FilesBelow(dir))
            if (fs::path(path).filename().string()[0] != '.') shown.push_back(path);
        const RunResult r = RunKova(dir.path(), {"-r", "?"});
        Names listed = Listed(r.out);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, shown) << seed << "\n" << r.out;
    }
}

TEST(HostTree, APreviewShowsExactlyWhatItsRunDoesOnRandomTrees) {
    size_t erased = 0, removedInAll = 0;  // the trees must show something
    for (unsigned seed = 1; seed <= 6; ++seed) {
        TempDir dir(1 << 20);
        if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
        RandomTree(dir, seed);
        const DriveFigures d = FiguresOf(dir.path());
        const std::string target = "#" + std::to_string(d.free + (10 + seed * 3) * d.cluster);
        const RunResult preview = RunKova(dir.path(), {"-r", "-n", target});
        const Names dirsBefore = DirectoriesBelow(dir);
        const RunResult run = RunKova(dir.path(), {"-r", target});
        EXPECT_EQ(preview.exit, run.exit) << seed << preview.err << run.err;
        EXPECT_EQ(DeletedIn(preview.out, "would be deleted"), DeletedIn(run.out, "- deleted")) << seed << run.out;
        Names previewed;
        for (size_t at = 0; (at = preview.out.find(" would be removed\n", at)) != std::string::npos; ++at) {
            const size_t from = preview.out.rfind(" - ", at) + 3;
            previewed.push_back(preview.out.substr(from, at - from - 1));  // without its "/"
        }
        std::sort(previewed.begin(), previewed.end());
        Names removed;
        const Names dirsAfter = DirectoriesBelow(dir);
        std::set_difference(dirsBefore.begin(), dirsBefore.end(), dirsAfter.begin(), dirsAfter.end(),
                            std::back_inserter(removed));
        EXPECT_EQ(previewed, removed) << seed << preview.out;
        erased += DeletedIn(run.out, "- deleted").size();
        removedInAll += removed.size();
    }
    EXPECT_GT(erased, 30u);
    EXPECT_GT(removedInAll, 0u);
}

// A random tree with what the walk keeps out or must read in parts: a
// directory of more names than a thread asks at a time, with one below
// it, an empty one, a hidden one, one this user may not read, one it may
// read but not search, one held under flock.
void ReaderTree(const TempDir& dir, unsigned seed) {
    RandomTree(dir, seed);
    for (int i = 0; i < 700; ++i) Put(dir, "wide/w" + std::to_string(i), Utc(2019, 1, 1) + 60 * (i % 50), 10);
    Put(dir, "wide/sub/f", Utc(2018, 1, 1));
    Put(dir, "index", Utc(2017, 1, 1));
    fs::create_directories(dir / "empty");
    Put(dir, ".hid/f", Utc(2018, 1, 1));
    Put(dir, "closed/f", Utc(2018, 1, 1));
    chmod((dir / "closed").c_str(), 0700);
    Put(dir, "names-only/below/f", Utc(2018, 1, 1));
    Put(dir, "names-only/f", Utc(2018, 1, 1));
    chmod((dir / "names-only").c_str(), 0744);
}

// Runs kova as nobody on every CPU this process may use, or on the first.
RunResult RunOn(bool oneCpu, const std::string& dir, const std::vector<std::string>& args,
                const std::vector<std::pair<const char*, std::string>>& failing) {
    cpu_set_t every, first;
    sched_getaffinity(0, sizeof every, &every);
    CPU_ZERO(&first);
    for (size_t c = 0; c < static_cast<size_t>(CPU_SETSIZE); ++c)
        if (CPU_ISSET(c, &every)) {
            CPU_SET(c, &first);
            break;
        }
    if (oneCpu) sched_setaffinity(0, sizeof first, &first);
    RunOptions asNobody;
    asNobody.uid = kNobody;
    const RunResult r =
        failing.empty() ? RunKova(dir, args, asNobody) : RunWithPreload(dir, args, failing, KOVA_FAIL_STATX, asNobody);
    sched_setaffinity(0, sizeof every, &every);
    return r;
}

TEST(HostTree, TheListingReadOnSeveralThreadsIsTheListingOfOne) {
    cpu_set_t cpus;
    sched_getaffinity(0, sizeof cpus, &cpus);
    if (CPU_COUNT(&cpus) < 2) GTEST_SKIP() << "one CPU: one thread reads either way";
    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* failingName;  // statx of this name fails, with failingErrno
        int failingErrno;
    };
    const std::vector<Case> cases = {
        {"the listing", {"-r", "?"}, nullptr, 0},
        {"directories excluded", {"-r", "--exclude-dir=d3", "--exclude-dir=wide", "?"}, nullptr, 0},
        {"a file statx fails for stops the reading", {"-r", "?"}, "w399", EIO},
        {"a subdirectory statx fails for stops it", {"-r", "?"}, "sub", EIO},
        {"a file that vanished is left out", {"-r", "?"}, "w5", ENOENT},
        {"statx refused in a directory keeps it out", {"-r", "?"}, "w20", EACCES},
        {"statx failing in the top stops the reading", {"-r", "?"}, "index", EIO},
        {"statx refused in the top stops it", {"-r", "?"}, "index", EACCES},
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        TempDir dir(4 << 20);
        if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
        ReaderTree(dir, seed);
        const int held = open((dir / "d1").c_str(), O_RDONLY | O_DIRECTORY);
        flock(held, LOCK_EX);
        for (const Case& c : cases) {
            std::vector<std::pair<const char*, std::string>> failing;
            if (c.failingName != nullptr)
                failing = {{"KOVA_FAIL_STATX", c.failingName},
                           {"KOVA_FAIL_STATX_ERRNO", std::to_string(c.failingErrno)}};
            const RunResult many = RunOn(false, dir.path(), c.args, failing);
            const RunResult one = RunOn(true, dir.path(), c.args, failing);
            EXPECT_EQ(many.exit, one.exit) << c.why << " " << seed << many.err;
            EXPECT_EQ(many.out, one.out) << c.why << " " << seed;
            EXPECT_EQ(many.err, one.err) << c.why << " " << seed;
            EXPECT_TRUE(c.failingName != nullptr || one.out.find(">>> Kept out: ") != std::string::npos) << c.why;
        }
        close(held);
    }
}

TEST(HostTree, ATreeWiderThanTheHandlesKeptReadsAlikeOnSeveralThreads) {
    cpu_set_t cpus;
    sched_getaffinity(0, sizeof cpus, &cpus);
    if (CPU_COUNT(&cpus) < 2) GTEST_SKIP() << "one CPU: one thread reads either way";
    TempDir dir(8 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    // More directories than 400 descriptors keep open beside those the
    // threads hold: parents' handles closed and opened again on the way.
    for (int i = 0; i < 420; ++i) {
        const std::string d = "a" + std::to_string(i % 7) + "/b" + std::to_string(i) + "/";
        Put(dir, d + "x", Utc(2015, 1, 1) + i % 13);
        Put(dir, d + "c/y", Utc(2016, 1, 1) + i % 5);
    }
    rlimit before {};
    getrlimit(RLIMIT_NOFILE, &before);
    rlimit low = before;
    low.rlim_cur = low.rlim_max = 400;
    setrlimit(RLIMIT_NOFILE, &low);
    for (const char* mode : {"?", "%1"}) {
        const RunResult many = RunOn(false, dir.path(), {"-r", "-n", mode}, {});
        const RunResult one = RunOn(true, dir.path(), {"-r", "-n", mode}, {});
        EXPECT_EQ(many.exit, one.exit) << mode << many.err;
        EXPECT_EQ(many.out, one.out) << mode;
        EXPECT_EQ(many.err, one.err) << mode;
        EXPECT_NE(one.out.find(">>> 847 directories below it were read."), std::string::npos) << one.out;
    }
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST(HostTree, MoreEmptiedDirectoriesThanAByteCountsAreListedAndRemoved) {
    TempDir dir;
    for (int i = 0; i < 300; ++i) Put(dir, "d" + std::to_string(i) + "/f", Utc(2001, 1, 1));  // one group
    const RunResult preview = RunKova(dir.path(), {"-r", "-n", "!"});
    EXPECT_EQ(preview.exit, 0) << preview.err;
    EXPECT_NE(preview.out.find(" - d299/ would be removed\n"), std::string::npos);
    EXPECT_NE(preview.out.find(">>> 300 directories emptied would be removed.\n"), std::string::npos) << preview.out;
    const RunResult run = RunKova(dir.path(), {"-r", "!"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(">>> 300 directories emptied were removed.\n"), std::string::npos);
    EXPECT_EQ(dir.Names(), Names{});
}

TEST(HostTree, ASizeCapHoldsForTheWholeTreeAsMeasuredAfterwards) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    Recorder(dir);  // seven files of one block each
    const long c = FiguresOf(dir.path()).cluster;
    const std::string cap = "--max-size=" + std::to_string(3 * c);
    const RunResult preview = RunKova(dir.path(), {"-r", "-n", cap, "--min-age=1h"});
    const RunResult run = RunKova(dir.path(), {"-r", cap, "--min-age=1h"});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(DeletedIn(preview.out, "would be deleted"), DeletedIn(run.out, "- deleted")) << preview.out;
    EXPECT_EQ(DeletedIn(run.out, "- deleted"),
              (Names{"index.db", "cam2/2026-12-01/09-00.mp4", "cam1/2026-12-01/10-00.mp4", "cam2/2026-12-01/10-00.jpg"}))
        << run.out;
    EXPECT_NE(run.out.find("holds: " + std::to_string(3 * c) + " bytes held, measured."), std::string::npos)
        << run.out;
    EXPECT_EQ(FilesBelow(dir).size(), 3u);
}

TEST(HostTree, ARunBelowADirectoryARunHoldsIsTurnedAway) {
    TempDir dir;
    Put(dir, "a/b/old", Utc(2000, 1, 1));
    const int held = open((dir / "a").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a recursive run in a holds it
    const RunResult below = RunKova(dir / "a/b", {"!"});
    EXPECT_EQ(below.exit, 13) << below.err;
    EXPECT_NE(below.err.find('"' + (dir / "a") + "\" is in use by another run of kova"), std::string::npos)
        << below.err;
    EXPECT_TRUE(dir.Exists("a/b/old"));
    // A shared lock is no run's: a run tests with one.
    flock(held, LOCK_SH);
    const RunResult shared = RunKova(dir / "a/b", {"-n", "!"});
    EXPECT_EQ(shared.exit, 0) << shared.err;
    close(held);
    // Runs beside each other and above are not held up.
    const RunResult above = RunKova(dir.path(), {"-r", "!"});
    EXPECT_EQ(above.exit, 0) << above.err;
    EXPECT_FALSE(dir.Exists("a/b/old"));
}

}  // namespace
}  // namespace kova::hosttest
