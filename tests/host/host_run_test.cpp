// Whole runs of the built kova on real temporary directories: the report
// on redirected standard output byte for byte (its lines ended by LF, as
// on any output that is no terminal), the exit code, the line on standard
// error that explains an end, and the files left afterwards.
#include <fcntl.h>
#include <linux/fs.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

using Names = std::vector<std::string>;

// Rounds size up to a whole number of blocks by adding cluster - 1 before the integer division.
// With 4096-byte blocks, 5000 gives 9095 / 4096 = 2 blocks, so 8192; 100 gives 4096; 0 and exact
// multiples stay as they are. The cluster must not be 0.
long Round(long size, long cluster) { return (size + cluster - 1) / cluster * cluster; }

// The start-up summary for a directory whose ordinary files take
// `erasable` rounded bytes, with the program's own file (named ownName)
// taking `own`.
std::string Summary(const TempDir& dir, long erasable, long own = 0, const std::string& ownName = "kova") {
    // The figures are read at the moment of the call, so a test has to build its expected summary
    // before the run: erasing would raise the free space and change two of the lines.
    const DriveFigures f = FiguresOf(dir.path());
    std::string s = "\n>>> Directory " + dir.path() + " uses " + std::to_string(erasable + own) + " bytes,\n";
    s += ">>> " + std::to_string(erasable) + " are erasable";
    // `own` counts as used space but not as erasable, so it is added to the first line, named
    // here, and left out of the "could free up to" sum below. At 0 the sentence simply ends after
    // "erasable".
    s += own == 0 ? std::string(".") : " and " + std::to_string(own) + " are taken by " + ownName + ".";
    s += "\n>>> File system " + MountPointOf(dir.path()) + " has " + std::to_string(f.total) + " bytes and " +
         std::to_string(f.free) + " are free.\n";
    s += ">>> The file system has " + std::to_string(f.cluster) + " bytes per block.\n";
    s += ">>> kova could free up to " + std::to_string(erasable + f.free) + " bytes.\n\n";
    return s;
}

// On a shared disk the free space may move while the test runs; the two
// lines that show it are then checked for their form only.
void ExpectReport(const TempDir& dir, const std::string& actual, const std::string& expected) {
    // A mounted directory is a file system of its own that no other program writes to, so there
    // the whole text can be compared, figures included.
    if (dir.Mounted()) {
        EXPECT_EQ(actual, expected);
        return;
    }
    auto mask = [](std::string s) {
        // Each of the two lines is cut back to its fixed head, and its line end is kept: ">>> kova
        // could free up to 9000 bytes." becomes ">>> kova could free up to ". Line order and count
        // therefore still matter, and a head missing from one text but not the other still fails
        // the comparison.
        for (const char* head : {">>> File system ", ">>> kova could free up to "}) {
            const size_t at = s.find(head);
            if (at == std::string::npos) continue;
            s.replace(at, s.find("\n", at) - at, head);
        }
        return s;
    };
    EXPECT_EQ(mask(actual), mask(expected));
}

// `rounded` is what this file frees and `total` is the running sum with this file in it. No line
// end is added, so the result serves both as part of a whole report, where the caller's words end
// the line, and as a piece to search for.
std::string Line(const std::string& name, long rounded, long total, const std::string& stamp,
                 const std::string& words) {
    return " - " + name + " " + std::to_string(rounded) + " " + std::to_string(total) + " " + stamp + words;
}

// With 4096-byte blocks the three files take 4096, 8192 and 4096 bytes. The summary then promises
// 16384 erasable, c.txt included although it survives, while the running total of the erased group
// stops at 12288.
TEST(HostRun, BangErasesTheOldestGroupAndReportsIt) {
    TempDir dir(1 << 20);
    const long c = FiguresOf(dir.path()).cluster;
    dir.File("a.txt", 100, Utc(2001, 1, 1, 10, 0, 0));
    dir.File("b.log", 5000, Utc(2001, 1, 1, 10, 0, 0));
    dir.File("c.txt", 10, Utc(2001, 1, 1, 10, 0, 1));  // one second later: a group of its own
    const long a = Round(100, c), b = Round(5000, c), cc = Round(10, c);
    // The extra line end is the empty line that stands between the summary and the first file
    // listed.
    std::string expected = Summary(dir, a + b + cc) + "\n";
    const RunResult r = RunKova(dir.path(), {"!"});
    expected += Line("a.txt", a, a, "(2001-01-01) [10:00:00]", " - deleted (" + std::to_string(a) + ").\n");
    expected += Line("b.log", b, a + b, "(2001-01-01) [10:00:00]", " - deleted (" + std::to_string(a + b) + ").\n");
    expected += ">>> 2 file(s) deleted [0].\n";
    EXPECT_EQ(r.exit, 0);
    ExpectReport(dir, r.out, expected);
    EXPECT_EQ(dir.Names(), Names{"c.txt"});
    EXPECT_EQ(r.err, "");  // no terminal: the final report's empty line is dropped
}

// The entries that must take no part are dated before the two ordinary files, and the link's
// target is older still. If one of them were taken for a candidate it would form the oldest group,
// and visible.txt would not be the file that goes.
TEST(HostRun, DotFilesLinksAndOtherKindsAreNeverListedCountedOrErased) {
    TempDir dir;
    TempDir outside;
    outside.File("target", 10, Utc(1980, 6, 1));
    const time_t old = Utc(1985, 1, 1);
    dir.File(".dotfile", 10, old);
    ASSERT_EQ(symlink((outside / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "olddir");
    for (const char* n : {"link", "fifo", "olddir"}) {
        const timespec t[2] = {{old, 0}, {old, 0}};
        // Stamps the link itself. Without the no-follow flag the date would land on the target
        // outside, and the link would keep today's date and prove nothing about old links.
        utimensat(AT_FDCWD, (dir / n).c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
    dir.File("visible.txt", 10, Utc(2000, 1, 1));
    dir.File("newer.txt", 10, Utc(2010, 1, 1));
    // Taken before the run, so the expected remainder is this list less visible.txt, whatever
    // kinds of entry it holds.
    const Names before = dir.Names();
    const RunResult r = RunKova(dir.path(), {"!"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find(" - visible.txt "), std::string::npos);
    EXPECT_NE(r.out.find(">>> 1 file(s) deleted [0]."), std::string::npos);
    const long c = FiguresOf(dir.path()).cluster;
    // Two files of 10 bytes take one block each. The ">>> " in front and the full stop behind pin
    // the number: a larger one that ends in the same digits does not match, nor does a summary
    // that goes on to name the program's own file.
    EXPECT_NE(r.out.find(">>> " + std::to_string(2 * c) + " are erasable."), std::string::npos) << r.out;
    Names expectedLeft;
    for (const std::string& n : before)
        if (n != "visible.txt") expectedLeft.push_back(n);
    EXPECT_EQ(dir.Names(), expectedLeft);
    EXPECT_TRUE(outside.Exists("target"));
}

// A report or its messages appended to a file of the directory: that file
// never takes part, however old, so neither the old log nor this run's
// report is lost, and the run goes on to the next oldest.
TEST(HostRun, TheFilesItsReportAndMessagesGoToNeverTakePart) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool toOut;          // else standard error
        const char* listed;  // what the report in the file says of the file erased
    } cases[] = {
        {"the text report", {"!"}, true, " - b.log "},
        {"the JSON report", {"--json", "!"}, true, "\"name\":\"b.log\""},
        {"the messages", {"!"}, false, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::ofstream(dir / "a.log") << "old line\n";
        const timespec t[2] = {{Utc(1990, 1, 1), 0}, {Utc(1990, 1, 1), 0}};
        utimensat(AT_FDCWD, (dir / "a.log").c_str(), t, 0);
        dir.File("b.log", 10, Utc(1991, 1, 1));
        dir.File("c.log", 10, Utc(2000, 1, 1));
        RunOptions o;
        (c.toOut ? o.appendOut : o.appendErr) = "a.log";
        const RunResult r = RunKova(dir.path(), c.args, o);
        EXPECT_EQ(r.exit, 0) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(dir.Names(), (Names{"a.log", "c.log"})) << c.what;
        std::ifstream in(dir / "a.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(log.rfind("old line\n", 0), 0u) << c.what << "\n" << log;
        EXPECT_NE(log.find(c.listed), std::string::npos) << c.what << "\n" << log;
        const std::string& report = c.toOut ? log : r.out;
        EXPECT_NE(report.find(c.args[0] == "--json" ? "\"own\":{\"files\":1," : "1 own file or report ("),
                  std::string::npos)
            << c.what << "\n" << report;
    }
}

// The summary's figures: "uses" is every regular file of the directory,
// each inode once, whatever takes part (as du counts it); "erasable" and
// "could free" only what the run can reach under the mask, the rules and
// the protections; one line tells what was kept out, and why. A target
// checks against the same figure.
TEST(HostRun, TheSummaryCountsWhatTheRunCanReachAndSaysWhatWasKeptOut) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root) for exact figures";
    dir.File("a.log", 10, Utc(1990, 1, 1));
    dir.File("b.log", 10, Utc(1991, 1, 1));
    dir.File("h1.log", 10, Utc(1992, 1, 1));
    ASSERT_EQ(link((dir / "h1.log").c_str(), (dir / "h2.log").c_str()), 0);  // one inode, counted once
    dir.File("ro.log", 10, Utc(1989, 1, 1), 0444);
    dir.File("x.tmp", 10, Utc(1988, 1, 1));
    dir.File("other.txt", 10, Utc(1987, 1, 1));
    dir.File(".hid.log", 10, Utc(1986, 1, 1));
    dir.File("fresh.log", 10, time(nullptr));
    dir.File("report", 10, Utc(1985, 1, 1));
    const DriveFigures f = FiguresOf(dir.path());
    const long long c = f.cluster;
    const std::vector<std::string> rules = {"--exclude=*.tmp", "--min-age=1h"};
    RunOptions o;
    o.appendOut = "report";
    const auto run = [&](std::vector<std::string> mode) {
        std::vector<std::string> args = rules;
        args.insert(args.end(), mode.begin(), mode.end());
        truncate((dir / "report").c_str(), 10);
        const RunResult r = RunKova(dir.path(), args, o);
        std::ifstream in(dir / "report");
        return std::make_pair(r.exit, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    };
    const auto [listed, text] = run({"?", "+*.log"});
    EXPECT_EQ(listed, 0) << text;
    for (const std::string& line : {
             ">>> Directory " + dir.path() + " uses " + std::to_string(9 * c) + " bytes,\n",
             ">>> " + std::to_string(3 * c) + " are erasable.\n",
             ">>> kova could free up to " + std::to_string(f.free + 3 * c) + " bytes.\n",
             ">>> Kept out: 1 protected (" + std::to_string(c) + " bytes), 2 excluded or outside the mask (" +
                 std::to_string(2 * c) + " bytes), 1 too young or kept newest (" + std::to_string(c) +
                 " bytes), 1 hidden (" + std::to_string(c) + " bytes), 1 own file or report (" + std::to_string(c) +
                 " bytes).\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    const auto [json, lines] = run({"--json", "?", "+*.log"});
    EXPECT_EQ(json, 0);
    EXPECT_NE(lines.find("\"uses_bytes\":" + std::to_string(9 * c) + ",\"erasable_bytes\":" + std::to_string(3 * c)),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"kept_out\":{\"protected\":{\"files\":1,\"bytes\":" + std::to_string(c) +
                         "},\"excluded\":{\"files\":2,\"bytes\":" + std::to_string(2 * c) + "},"),
              std::string::npos)
        << lines;
    // What the summary calls erasable is what a target can reach, no more.
    EXPECT_EQ(run({"%" + std::to_string(f.free + 3 * c), "+*.log"}).first, 0);
    EXPECT_EQ(run({"%" + std::to_string(f.free + 4 * c), "+*.log"}).first, 9);
    EXPECT_EQ(dir.Names().size(), 10u);
}

// --include-hidden: dot files are ordinary files, as find and tmpreaper
// take them; other kinds of entry still never take part.
TEST(HostRun, IncludeHiddenLetsDotFilesTakePart) {
    TempDir dir;
    dir.File(".cache.bin", 10, Utc(1985, 1, 1));
    std::filesystem::create_directory(dir / ".olddir");
    dir.File("visible", 10, Utc(1990, 1, 1));
    const RunResult r = RunKova(dir.path(), {"--include-hidden", "!"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find(" - .cache.bin "), std::string::npos) << r.out;
    EXPECT_EQ(dir.Names(), (Names{".olddir", "visible"}));
}

// The four odd files share one stamp, so a single "!" has to take them all as one group; one that
// was skipped would lower the count and remain beside newest.txt.
TEST(HostRun, NamesOfAnyCharacterTakePartAndNoOtherMarkHidesAFile) {
    TempDir dir;
    const time_t old = Utc(1990, 1, 1);
    dir.File("db-2024-01-01T03:00:00.sql.gz", 10, old);
    dir.File("back\\slash", 10, old);
    // The hex escape ends at the "n", which is no hex digit, so the name holds one control byte.
    // Its printed form is not checked, only that the file is counted and gone.
    dir.File("ctl\x01name", 10, old);
    dir.File("marked-by-windows", 10, old);
    // The result is not looked at: where the file system refuses user attributes the file is
    // merely an ordinary one, and the expectations stay the same.
    setxattr((dir / "marked-by-windows").c_str(), "user.DOSATTRIB", "0x26", 4, 0);  // hidden and system there
    dir.File("newest.txt", 10, Utc(2020, 1, 1));
    const RunResult r = RunKova(dir.path(), {"!"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find(">>> 4 file(s) deleted [0]."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" - db-2024-01-01T03:00:00.sql.gz "), std::string::npos);
    EXPECT_NE(r.out.find(" - back\\slash "), std::string::npos);
    EXPECT_EQ(dir.Names(), Names{"newest.txt"});
}

TEST(HostRun, MasksPickNamesAsFindNameDoes) {
    const Names names = {"Makefile",     "README",       "error_log",  "syslog",  "report-2024.csv",
                         "app.log",      "app.log.1",    "db.sql.gz",  "backup.tar.gz",
                         "db-2024-01-01T03:00:00.sql.gz", "UPPER.TXT", "lower.txt", "[x].txt"};
    struct Case {
        const char* mask;
        Names erased;
        std::vector<std::string> options = {};
    };
    const std::vector<Case> cases = {
        {"+*2024*", {"db-2024-01-01T03:00:00.sql.gz", "report-2024.csv"}},
        {"+*.tar.gz", {"backup.tar.gz"}},
        {"+app.log*", {"app.log", "app.log.1"}},
        {"+[a-z]*", {"app.log", "app.log.1", "backup.tar.gz", "db-2024-01-01T03:00:00.sql.gz", "db.sql.gz",
                     "error_log", "lower.txt", "report-2024.csv", "syslog"}},
        {"+*.TXT", {"UPPER.TXT"}},
        {"+*:*", {"db-2024-01-01T03:00:00.sql.gz"}},
        {"+\\[x\\].txt", {"[x].txt"}},
        {"+*log", {"app.log", "error_log", "syslog"}},
        {"+README", {"README"}},
        {"+*.*", names},
        // --ignore-case: the mask and the excludes, fnmatch's case folding
        {"+*.TXT", {"UPPER.TXT", "[x].txt", "lower.txt"}, {"--ignore-case"}},
        {"+readme", {"README"}, {"--ignore-case"}},
        {"+\\[X\\].TXT", {"[x].txt"}, {"--ignore-case"}},
        {"+*.txt", {"[x].txt"}, {"--ignore-case", "--exclude=*ER.txt"}},
        {"+*.txt", {"[x].txt", "lower.txt"}, {"--exclude=*ER.txt"}},  // without it, the exclude's case counts
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& n : names) dir.File(n, 10, Utc(1990, 1, 1));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"!", c.mask});
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 0) << c.mask << "\n" << r.out;
        Names erased;
        for (const std::string& n : names)
            if (!dir.Exists(n)) erased.push_back(n);
        Names expected = c.erased;
        std::sort(expected.begin(), expected.end());
        std::sort(erased.begin(), erased.end());
        EXPECT_EQ(erased, expected) << c.mask;
    }
}

// The program runs from a copy inside the directory it cleans. Dated 1985, the copy is the oldest
// file there, so if it were treated as an ordinary one it would be erased in place of a.txt.
TEST(HostRun, TheProgramFileIsNeverListedAndIsMeasuredByItsName) {
    TempDir dir;
    const std::string copy = dir / "kova";
    std::filesystem::copy_file(KovaBinary(), copy);
    const timespec t[2] = {{Utc(1985, 1, 1), 0}, {Utc(1985, 1, 1), 0}};
    // Copying leaves a fresh date, so the old one can be set only afterwards.
    utimensat(AT_FDCWD, copy.c_str(), t, 0);
    dir.File("a.txt", 10, Utc(2000, 1, 1));
    dir.File("b.txt", 10, Utc(2001, 1, 1));
    RunOptions o;
    o.program = copy;
    const RunResult r = RunKova(dir.path(), {"!"}, o);
    EXPECT_EQ(r.exit, 0);
    const long c = FiguresOf(dir.path()).cluster;
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the file system's block size, hence the
    // multiplication before rounding to blocks. The file's length is not used, as it can differ
    // from the space held.
    const long own = Round(static_cast<long>(st.st_blocks) * 512, c);  // what it takes on disk
    EXPECT_NE(r.out.find(">>> " + std::to_string(2 * c) + " are erasable and " + std::to_string(own) +
                         " are taken by kova."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" - a.txt "), std::string::npos);
    EXPECT_EQ(dir.Names(), (Names{"b.txt", "kova"}));
}

// The summary must give the name the file has on disk, "clean", and the file must be spared under
// that name, so neither may depend on the program being called kova.
TEST(HostRun, AnyNameWorksAndTheProgramIsKnownByWhatItIs) {
    TempDir dir;
    dir.File("a.txt", 10, Utc(2000, 1, 1));
    dir.File("b.txt", 10, Utc(2001, 1, 1));
    const std::string clean = dir / "clean";
    std::filesystem::copy_file(KovaBinary(), clean);
    const timespec t[2] = {{Utc(1985, 1, 1), 0}, {Utc(1985, 1, 1), 0}};
    utimensat(AT_FDCWD, clean.c_str(), t, 0);  // older than all: still never listed
    RunOptions asClean;
    asClean.program = clean;
    asClean.argv0 = "./clean";
    const RunResult r = RunKova(dir.path(), {"!"}, asClean);
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find(" are taken by clean."), std::string::npos) << r.out;
    EXPECT_EQ(dir.Names(), (Names{"b.txt", "clean"}));
    // Through a link of any name it passes too; the link itself is a
    // system file.
    TempDir other;
    // The only ordinary file here, so it is the oldest group by itself and goes, leaving the link
    // that the program was started through.
    other.File("a.txt", 10, Utc(2000, 1, 1));
    ASSERT_EQ(symlink(clean.c_str(), (other / "kova-link").c_str()), 0);
    RunOptions viaLink;
    viaLink.program = other / "kova-link";
    viaLink.argv0 = "./kova-link";
    const RunResult l = RunKova(other.path(), {"!"}, viaLink);
    EXPECT_EQ(l.exit, 0);
    EXPECT_EQ(other.Names(), Names{"kova-link"});
}

// Each directory holds a single file, which is its own oldest group, so its stamp appears on a
// listing line whatever the year. The cases cover a negative time, zero, a year past 2107 and an
// odd second.
TEST(HostRun, StampsAreTheFileSystemsSecondsInAnyYear) {
    struct Case {
        const char* what;
        time_t mtime;
        off_t size;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"before 1970", Utc(1969, 7, 20, 20, 17, 40), 1, "(1969-07-20) [20:17:40]"},
        {"the epoch", 0, 1, "(1970-01-01) [00:00:00]"},
        {"after 2107", Utc(2150, 1, 1), 1, "(2150-01-01) [00:00:00]"},
        {"odd seconds", Utc(1999, 12, 31, 23, 59, 59), 1, "(1999-12-31) [23:59:59]"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.File("f", 0, c.mtime);
        ASSERT_EQ(truncate((dir / "f").c_str(), c.size), 0);  // sparse
        const timespec t[2] = {{c.mtime, 0}, {c.mtime, 0}};
        // Changing the length above set the modification time to now, so the stamp has to be put
        // back before the run.
        utimensat(AT_FDCWD, (dir / "f").c_str(), t, 0);
        const RunResult r = RunKova(dir.path(), {"!"});
        EXPECT_EQ(r.exit, 0) << c.what;
        // Searching for the stamp together with the words that follow it ties the match to the
        // listing line of an erased file.
        EXPECT_NE(r.out.find(c.shown + " - deleted"), std::string::npos) << c.what << "\n" << r.out;
    }
}

// Quietly, by SIGPIPE, as a program that never caught it would end; but
// with a message and 13 when the caller ignored SIGPIPE to be told.
TEST(HostRun, AClosedPipeOnStandardOutputEndsTheRunBeforeAnythingIsErased) {
    for (const bool ignored : {false, true}) {
        TempDir dir;
        dir.File("a", 10, Utc(1990, 1, 1));
        dir.File("b", 10, Utc(2000, 1, 1));
        RunOptions o;
        o.closedPipe = true;
        o.pipeIgnored = ignored;
        const RunResult r = RunKova(dir.path(), {"!"}, o);
        EXPECT_EQ(r.signal, ignored ? 0 : SIGPIPE);
        // -1 stands for a run that a signal ended and so has no exit code; with SIGPIPE ignored
        // the failed write is reported and the process exits by itself.
        EXPECT_EQ(r.exit, ignored ? 13 : -1);
        EXPECT_EQ(r.err, ignored ? "kova: cannot write the report to standard output: Broken pipe\n" : "");
        // "a" is the telling one: as the oldest it would be the first to go if erasing began
        // before the failed write was noticed.
        EXPECT_EQ(dir.Names(), (Names{"a", "b"}));
    }
}

TEST(HostRun, ParametersAsTheShellPassesThem) {
    TempDir dir;
    dir.File("a.log", 10, Utc(1990, 1, 1));
    dir.File("b.txt", 10, Utc(1995, 1, 1));
    dir.File("c.txt", 10, Utc(2000, 1, 1));
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string outTail;
    };
    const std::vector<Case> cases = {
        {{"?"}, 0, ">>> 3 file(s) could have been deleted [0].\n"},
        {{"@"}, 11, ">>> Error: output cannot be redirected with parameter \"@\" [11].\n"},
        {{"!x"}, 6, ">>> Error in first parameter [6].\n"},
        {{"?all"}, 6, ">>> Error in first parameter [6].\n"},
        {{"!", "+sub/*.txt"}, 7, ">>> Error in second parameter [7].\n"},
        {{"!", "*.txt"}, 7, ">>> Error in second parameter [7].\n"},
        {{"!", "+x", "y"}, 5, ">>> Error in number of parameters [5].\n"},
        {{"x"}, 6, ">>> Error in first parameter [6].\n"},
        {{"#12x"}, 3, ">>> Error in space specification [3].\n"},
        {{"&no such file"}, 4, ">>> Error in file \"no such file\" [4].\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunKova(dir.path(), c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args[0];
        ASSERT_GE(r.out.size(), c.outTail.size()) << c.args[0];
        EXPECT_EQ(r.out.substr(r.out.size() - c.outTail.size()), c.outTail) << c.args[0];
    }
    // The redirection refusal shows no help screen; with no terminal only
    // the line that says why reaches standard error.
    EXPECT_EQ(RunKova(dir.path(), {"@"}).err,
              "kova: '@': asks before each file on the terminal, but standard output is not the terminal\n");
    // An empty argument is a parameter like any other: the help screen
    // and a bad first or second parameter.
    const std::vector<Case> empties = {
        {{""}, 6, ">>> Error in first parameter [6].\n"},
        {{"", "!"}, 6, ">>> Error in first parameter [6].\n"},
        {{"!", ""}, 7, ">>> Error in second parameter [7].\n"},
        {{"", "", ""}, 5, ">>> Error in number of parameters [5].\n"},
    };
    for (const Case& c : empties) {
        const RunResult r = RunKova(dir.path(), c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.size();
        EXPECT_EQ(r.out, c.outTail) << c.args.size();
        EXPECT_NE(r.err.find("kova 1.3"), std::string::npos);
    }
    EXPECT_EQ(dir.Names().size(), 3u);
    // A mask narrows the passes: the oldest .txt group goes, a.log stays.
    const RunResult masked = RunKova(dir.path(), {"!", "+*.txt"});
    EXPECT_EQ(masked.exit, 0);
    EXPECT_EQ(dir.Names(), (Names{"a.log", "c.txt"}));
}

TEST(HostRun, TheFileOfDollarAndAmpersandIsALinuxPath) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    std::filesystem::create_directory(dir / "Sub");
    std::ofstream(dir / "Sub/big.iso") << std::string(5000, 'x');
    ASSERT_EQ(symlink("Sub/big.iso", (dir / "link-to-big").c_str()), 0);
    ASSERT_EQ(symlink("Sub/none.iso", (dir / "dangling").c_str()), 0);
    const long c = FiguresOf(dir.path()).cluster;
    const std::string sizeLine = " bytes must be freed to have " + std::to_string(Round(5000, c)) + " free.\n";
    struct Case {
        std::string arg;
        bool found;
    };
    const std::vector<Case> cases = {
        {"&Sub/big.iso", true},
        {"&./Sub/big.iso", true},
        {"&" + dir.path() + "/Sub/big.iso", true},
        {"&" + dir.path() + "/Sub/*.iso", true},
        {"&Sub/b?g.[i]so", true},
        {"$link-to-big", true},  // a link is followed
        {"&Sub\\big.iso", false},  // one name of the current directory
        {"&Z:\\tmp\\Sub\\big.iso", false},
        {"&sub/big.iso", false},  // letter case counts
        {"&dangling", false},
        {"&Sub/", false},
        {"&Sub/*.txt", false},
        {"&*/big.iso", false},  // a pattern only in the last part
    };
    for (const Case& k : cases) {
        const RunResult r = RunKova(dir.path(), {k.arg});
        if (k.found) {
            EXPECT_NE(r.out.find(sizeLine), std::string::npos) << k.arg << "\n" << r.out;
        } else {
            EXPECT_EQ(r.exit, 4) << k.arg;
            EXPECT_NE(r.out.find(">>> Error in file \"" + k.arg.substr(1) + "\" [4]."), std::string::npos)
                << k.arg << "\n" << r.out;
        }
    }
    EXPECT_TRUE(dir.Exists("a"));
}

// Three files of one stamp that free different amounts: "linked" nothing, as its second name in
// snapshot keeps the data; "sparse" the blocks it holds, not its length; "plain" its ordinary
// blocks.
TEST(HostRun, HardLinksAndSparseFilesCountWhatErasingFrees) {
    TempDir dir;
    const long c = FiguresOf(dir.path()).cluster;
    const time_t old = Utc(1990, 1, 1);
    dir.File("linked", 5000, old);
    std::filesystem::create_directory(dir / "snapshot");
    ASSERT_EQ(link((dir / "linked").c_str(), (dir / "snapshot/linked").c_str()), 0);
    {
        // The inner scope closes the stream, so the data is written out before the file is
        // lengthened, dated and measured. A later flush would give it a new date and move it out
        // of the group.
        std::ofstream f(dir / "sparse", std::ios::binary);
        f << std::string(4096, 'x');  // 4 KiB held of 1 GiB
    }
    ASSERT_EQ(truncate((dir / "sparse").c_str(), off_t{1} << 30), 0);
    dir.File("plain", 5000, old);
    const timespec t[2] = {{old, 0}, {old, 0}};
    utimensat(AT_FDCWD, (dir / "sparse").c_str(), t, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "sparse").c_str(), &st), 0);
    const long sparse = Round(static_cast<long>(st.st_blocks) * 512, c);
    // Guards the premise: if the holes took real blocks, the file would no longer show the
    // difference between length and space held.
    ASSERT_LT(sparse, 1L << 20) << "the file system filled the holes";
    ASSERT_EQ(stat((dir / "plain").c_str(), &st), 0);
    const long plain = Round(static_cast<long>(st.st_blocks) * 512, c);
    const RunResult r = RunKova(dir.path(), {"!"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find(">>> " + std::to_string(plain + sparse) + " are erasable."), std::string::npos) << r.out;
    const std::string stamp = "(1990-01-01) [00:00:00]";
    // The running total grows in the order linked, plain, sparse. If 4096-byte blocks are in use
    // and sparse holds one of them, the totals are 0, 8192 and 12288.
    EXPECT_NE(r.out.find(Line("linked", 0, 0, stamp, " - deleted (0).")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Line("plain", plain, plain, stamp, " - deleted (" + std::to_string(plain) + ").")),
              std::string::npos);
    EXPECT_NE(r.out.find(Line("sparse", sparse, plain + sparse, stamp,
                              " - deleted (" + std::to_string(plain + sparse) + ").")),
              std::string::npos);
    EXPECT_EQ(dir.Names(), Names{"snapshot"});
}

TEST(HostRun, APreviewPromisesExactlyWhatTheRunErases) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    constexpr long kNobody = 65534;
    struct Case {
        const char* what;
        mode_t dirMode;
        uid_t secondOwner;  // the first file is the user's own
        int exit;
        long previewed;     // files the preview lists as would be deleted
        std::string err;    // what standard error says, in part; empty: nothing
    };
    // Another user's file in a sticky directory takes no part, and in a
    // directory the user may not write no file does: what the run may
    // erase then falls short of the target, refused at once with the
    // reason, never at the first file.
    const std::vector<Case> cases = {
        {"a directory the user may not write", 0755, 0, 9, 0,
         " more must be freed, but this user can erase nothing here (Permission denied)\n"},
        {"a sticky directory, the second file another user's", 01777, 0, 9, 0,
         " more must be freed, but the files that may take part hold only " + std::to_string(Round(20000, 4096)) +
             " bytes\n"},
        {"a sticky directory, both the user's", 01777, kNobody, 0, 2, ""},
    };
    const auto saysWhy = [](const std::string& err, const std::string& expected) {
        return expected.empty() ? err.empty() : err.find(expected) != std::string::npos;
    };
    for (const Case& c : cases) {
        TempDir dir(1 << 20);
        if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        const long cluster = FiguresOf(dir.path()).cluster;
        dir.File("o1", 20000, Utc(1990, 1, 1));
        dir.File("o2", 20000, Utc(1991, 1, 1));
        dir.File("new", 20000, Utc(2000, 1, 1));
        ASSERT_EQ(chown((dir / "o1").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown((dir / "o2").c_str(), c.secondOwner, c.secondOwner), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.dirMode), 0);
        const long need = FiguresOf(dir.path()).free + Round(20000, cluster) + 1;  // both old files
        RunOptions o;
        o.uid = kNobody;
        const RunResult preview = RunKova(dir.path(), {"%" + std::to_string(need)}, o);
        EXPECT_EQ(preview.exit, c.exit) << c.what << "\n" << preview.out;
        long listed = 0;
        for (size_t at = preview.out.find(" - would be deleted"); at != std::string::npos;
             at = preview.out.find(" - would be deleted", at + 1))
            ++listed;
        EXPECT_EQ(listed, c.previewed) << c.what;
        EXPECT_TRUE(saysWhy(preview.err, c.err)) << c.what << "\n" << preview.err;
        const RunResult run = RunKova(dir.path(), {"#" + std::to_string(need)}, o);
        EXPECT_EQ(run.exit, c.exit) << c.what << "\n" << run.out;
        EXPECT_TRUE(saysWhy(run.err, c.err)) << c.what << "\n" << run.err;
        EXPECT_EQ(static_cast<long>(3 - dir.Names().size()), c.previewed) << c.what;
    }
}

TEST(HostRun, ACurrentDirectoryThatCannotBeListedEndsTheRunBeforeTheSummary) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    struct Case {
        const char* what;
        mode_t mode;
    };
    // The user is neither owner nor root, so the last octal digit applies. 0333 allows reaching a
    // file by name but not listing; 0666 allows reading the names but not reaching the files
    // behind them. Each is enough to end the run.
    const std::vector<Case> cases = {{"no permission", 0}, {"no read permission", 0333}, {"no search permission", 0666}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.File("f", 10, Utc(1990, 1, 1));
        ASSERT_EQ(chmod(dir.path().c_str(), c.mode), 0);
        RunOptions o;
        o.uid = 65534;
        // One mode without a target, one with a number and one with a file. "&f" names a file that
        // exists, so code 13 in place of 4 shows that the directory is judged before the file is.
        for (const char* mode : {"!", "#1000", "&f"}) {
            const RunResult r = RunKova(dir.path(), {mode}, o);
            EXPECT_EQ(r.exit, 13) << c.what << " " << mode;
            EXPECT_EQ(r.out, "") << c.what << " " << mode;
            EXPECT_EQ(r.err, "kova: cannot list the current directory: Permission denied\n") << c.what;
        }
        // The refusals of the command line come first and keep their codes.
        struct Refusal {
            std::vector<std::string> args;
            int exit;
        };
        // These need nothing from the directory, so its mode must not change their codes: no
        // parameters give 0, "x" gives 6, "y" as a mask gives 7 and three parameters give 5.
        for (const Refusal& k : std::vector<Refusal>{{{}, 0}, {{"x"}, 6}, {{"!", "y"}, 7}, {{"!", "+a", "b"}, 5}}) {
            const RunResult r = RunKova(dir.path(), k.args, o);
            EXPECT_EQ(r.exit, k.exit) << c.what;
            EXPECT_EQ(r.err.find("cannot list"), std::string::npos) << c.what;
        }
        EXPECT_TRUE(dir.Exists("f"));
    }
}

TEST(HostRun, SpaceTargetsOnASmallFileSystem) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const long c = FiguresOf(dir.path()).cluster;
    dir.File("o1", 20000, Utc(1990, 1, 1));
    dir.File("o2", 20000, Utc(1991, 1, 1));
    dir.File("o3", 20000, Utc(1992, 1, 1));
    dir.File("new", 20000, Utc(2000, 1, 1));
    // Measured after the four files are written, since they take space themselves and the target
    // is counted from what is left.
    const long free = FiguresOf(dir.path()).free;
    const long need = 30000;  // beyond the free space: one file frees too little, two enough
    const std::string target = std::to_string(free + need);
    // With 4096-byte blocks this is 20480: the first file leaves the extra 30000 bytes unmet and
    // the second brings 40960, so the run has to stop there and spare o3.
    const long each = Round(20000, c);

    // The preview lists what would go and leaves every file as it was.
    struct stat before {};
    lstat((dir / "o1").c_str(), &before);
    const RunResult preview = RunKova(dir.path(), {"%" + target});
    EXPECT_EQ(preview.exit, 0);
    EXPECT_NE(preview.out.find(" - would be deleted (" + std::to_string(2 * each) + ")."), std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find(">>> 2 file(s) could have been deleted [0]."), std::string::npos);
    struct stat after {};
    lstat((dir / "o1").c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The change time moves on any alteration of the file's status, even one that puts the old
    // modification time back, so it catches a preview that touched the file and then covered it.
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(dir.Names().size(), 4u);

    const RunResult r = RunKova(dir.path(), {"#" + target});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find(">>> " + std::to_string(2 * each) + " bytes have been freed.\n"), std::string::npos)
        << r.out;
    // o3 is older than "new" and would be next, so its survival shows that erasing ends once the
    // target is met.
    EXPECT_EQ(dir.Names(), (Names{"new", "o3"}));
}

// Where this user may erase nothing (a read-only file system, a read-only
// bind mount of a writable one, a directory it may not write, an
// append-only directory even for root), a listing
// shows every file as with write access and ends 0, and every other run
// finds nothing it could erase: "!" ends as in a directory without files,
// a target is refused with 9 and the reason; never 10 at the first file,
// and nothing is lost.
TEST(HostRun, WithoutTheRightToEraseAListingShowsAllAndARunFindsNothingToDo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount and to run as another user";
    constexpr long kNobody = 65534;
    TempDir elsewhere;
    const std::string big = elsewhere / "big";  // a sparse 1 MiB: the whole tmpfs
    std::ofstream(big).close();
    ASSERT_EQ(truncate(big.c_str(), 1 << 20), 0);
    ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);  // nobody may find it
    struct Mode {
        std::vector<std::string> args;
        int exit;
        std::string outPart;  // "" for the summary's own line; an end for "!"
    };
    const std::vector<Mode> modes = {
        {{"?"}, 0, " - b 4096 8192 (1991-01-01) [00:00:00] - NOT deleted (8192).\n"},
        {{"--json", "?"}, 0, "\"erasable_bytes\":0,\"own_bytes\":0,\"may_erase\":false,"},
        {{"!"}, 0, ".\n\n>>> 0 file(s) deleted [0].\n"},
        {{"-n", "!"}, 0, ".\n\n>>> 0 file(s) could have been deleted [0].\n"},
        {{"#1M"}, 9, ""},
        {{"%1M"}, 9, ""},
        {{"$" + big}, 9, ""},
        {{"&" + big}, 9, ""},
    };
    enum class Setup { ReadOnlyTmpfs, ReadOnlyBind, NotWritable, AppendOnly };
    const struct {
        const char* what;
        Setup setup;
        const char* cause;
    } setups[] = {
        {"a read-only tmpfs", Setup::ReadOnlyTmpfs, "Read-only file system"},
        {"a read-only bind mount", Setup::ReadOnlyBind, "Read-only file system"},
        {"nobody in a directory it may not write", Setup::NotWritable, "Permission denied"},
        {"root in an append-only directory", Setup::AppendOnly, "the directory is immutable or append-only"},
    };
    // The directory's append-only flag on or off; false where the file
    // system keeps no such flag.
    const auto appendOnly = [](const std::string& path, bool on) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = on ? FS_APPEND_FL : 0;
        const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) close(fd);
        return set;
    };
    for (const auto& s : setups) {
        TempDir files(1 << 20);
        if (!files.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        files.File("a", 10, Utc(1990, 1, 1));
        files.File("b", 10, Utc(1991, 1, 1));
        TempDir view;
        std::string where = files.path();
        RunOptions o;
        if (s.setup == Setup::ReadOnlyTmpfs) {
            ASSERT_EQ(system(("mount -o remount,ro " + where).c_str()), 0);
        }
        if (s.setup == Setup::ReadOnlyBind) {
            ASSERT_EQ(system(("mount --bind " + where + " " + view.path()).c_str()), 0);
            ASSERT_EQ(system(("mount -o remount,bind,ro " + view.path()).c_str()), 0);
            where = view.path();
        }
        if (s.setup == Setup::AppendOnly && !appendOnly(where, true)) continue;
        if (s.setup == Setup::NotWritable) {
            ASSERT_EQ(chmod(where.c_str(), 0755), 0);  // not the sticky 1777 of a fresh tmpfs
            o.uid = kNobody;
        }
        const std::string line = std::string(">>> This user can erase nothing here: ") + s.cause + ".\n";
        for (const Mode& m : modes) {
            const RunResult r = RunKova(where, m.args, o);
            const std::string what = std::string(s.what) + ": " + m.args.back();
            EXPECT_EQ(r.exit, m.exit) << what << "\n" << r.out << r.err;
            if (m.args.front() != "--json") {
                EXPECT_NE(r.out.find(line), std::string::npos) << what << "\n" << r.out;
            }
            if (!m.outPart.empty()) {
                EXPECT_NE(r.out.find(m.outPart), std::string::npos) << what << "\n" << r.out;
            }
            if (m.exit == 9) {
                EXPECT_NE(r.err.find(std::string("but this user can erase nothing here (") + s.cause + ")\n"),
                          std::string::npos)
                    << what << "\n" << r.err;
            } else {
                EXPECT_EQ(r.err, "") << what;
            }
        }
        if (s.setup == Setup::ReadOnlyBind) system(("umount " + view.path()).c_str());
        if (s.setup == Setup::ReadOnlyTmpfs) system(("mount -o remount,rw " + where).c_str());
        if (s.setup == Setup::AppendOnly) appendOnly(where, false);
        EXPECT_EQ(files.Names(), (Names{"a", "b"})) << s.what;
    }
}

}  // namespace
}  // namespace kova::hosttest
