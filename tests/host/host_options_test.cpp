// Runs of the built kova with the options of its command line, on real
// temporary directories: bad options, -C from another directory, a dry
// run of each mode, the JSON report parsed back with Python (exact names
// included), the line that says why a run was refused, one run per
// directory, and the rules that keep files out of a run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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
using Args = std::vector<std::string>;

// The user id handed to RunOptions::uid for the runs that must meet a refused permission. Starting
// kova under another id needs root, so the code that uses this first checks geteuid() and skips
// the rest otherwise.
constexpr long kNobody = 65534;

// The size test must come first: without it a tail longer than s would make the unsigned
// subtraction wrap round to a huge position, and compare would throw std::out_of_range. An empty
// tail matches any text.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last line, without its line end.
std::string LastLine(std::string s) {
    // At most one line end is dropped, so "x\ny\n" gives "y", while a text that ends in an empty
    // line gives the empty string. Empty text is let through unchanged, as back() on it would be
    // undefined.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const size_t at = s.rfind('\n');
    // Text without a line end inside it is itself the last line. Otherwise at + 1 is at most the
    // size of s, which substr accepts and answers with an empty string.
    return at == std::string::npos ? s : s.substr(at + 1);
}

// Three groups, oldest first: a, then b and c, then d.
void FourFiles(const TempDir& dir) {
    // The times make the groups and the order of erasing: b and c share one time to the second, so
    // they form a single group. Tests call this again on the same directory to bring back what an
    // earlier run erased.
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    dir.File("c", 10, Utc(1991, 1, 1));
    dir.File("d", 10, Utc(1992, 1, 1));
}

// All but one of the cases end in "!", which would erase a if the options were accepted, so the
// listing at the end shows that the refusal comes before any work. "--d" is ambiguous because two
// long options begin with it; the "/" after it stands where the argument of --directory would be.
TEST(HostOptions, ABadOptionIsOneLineAndAHintAndNothingIsDone) {
    TempDir dir;
    FourFiles(dir);
    const struct {
        Args args;
        const char* line;
    } cases[] = {
        {{"--bogus", "!"}, "unrecognized option '--bogus'"},
        {{"-x", "!"}, "invalid option -- 'x'"},
        {{"--d", "/", "!"}, "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
        {{"--json=1", "!"}, "option '--json' doesn't allow an argument"},
        {{"-C"}, "option requires an argument -- 'C'"},
        {{"--min-age=1y", "!"}, "--min-age: '1y' is no age (a whole number of seconds, or one with s, m, h, d "
                                "or w after it: 90, 30s, 10m, 2h, 7d, 2w)"},
        {{"--keep-newest=x", "!"}, "--keep-newest: 'x' is no number of files (a whole number, 0 or more)"},
        {{"--exclude=a/b", "!"}, "--exclude: 'a/b' holds a '/': a pattern matches names in the directory only"},
        // A bad option after a good -C: nothing is entered either.
        {{"-C", "/nonexistent", "--bogus", "!"}, "unrecognized option '--bogus'"},
    };
    for (const auto& c : cases) {
        // The runs start in the directory that holds the four files, so a mode that slipped
        // through would find something to erase.
        const RunResult r = RunKova(dir.path(), c.args);
        EXPECT_EQ(r.exit, 6) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        // The whole of standard error is compared, not a part of it, so a second message or a
        // usage text printed along with the line fails the case.
        EXPECT_EQ(r.err, std::string("kova: ") + c.line + "\nTry 'kova --help'.\n");  // no help box
    }
    // The hint names the program as it was started.
    RunOptions started;
    started.argv0 = "./bin/kova";
    EXPECT_EQ(RunKova(dir.path(), {"--bogus"}, started).err,
              "kova: unrecognized option '--bogus'\nTry './bin/kova --help'.\n");
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
}

// Help wins over what surrounds it: the "!" after -h erases nothing, and -C with a directory that
// does not exist gives exit status 0 instead of the 13 that entering it would give. "--js" and
// "--hel" are accepted because each is the beginning of a single long option.
TEST(HostOptions, HelpAndVersionComeAfterOtherOptionsToo) {
    TempDir dir;
    FourFiles(dir);
    for (const Args& args : {Args{"-n", "--help"}, Args{"-C", "/nonexistent", "-h", "!"}, Args{"--js", "--hel"}}) {
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 0);
        // Searching backwards from position 0 can match nowhere but at the very start, so this
        // asks whether the output begins with the usage line without scanning the rest of it.
        EXPECT_EQ(r.out.rfind("Usage: kova [OPTION]... MODE [+MASK]\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // --json has no effect on the version: the answer stays one plain line, which the JSON test
    // further down relies on when it compares the version in the report with this output.
    const RunResult v = RunKova(dir.path(), {"--json", "--version"});
    EXPECT_EQ(v.exit, 0);
    EXPECT_EQ(v.out, "kova 1.3\n");
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
}

TEST(HostOptions, EveryOptionIsInTheUsageText) {
    // The list below is kept by hand and checks presence, not order: a new option is covered once
    // its usage text is added there. The parts carry their argument names, so renaming one in the
    // usage text needs a change here too.
    const RunResult r = RunKova("/", {"--help"});
    for (const char* part : {"-C, --directory=DIR", "--min-age=AGE", "--keep-newest=N", "--exclude=PATTERN",
                             "--include-hidden", "--ignore-case", "-n, --dry-run", "--json", "-h, --help",
                             "--version", "  14   ", "--list", "--ask", "--oldest", "--free=SIZE", "--room-for=FILE",
                             "--mask=PATTERN", "--max-size=SIZE", "--older-than=AGE", "--free-inodes=N",
                             "--start-below=SIZE", "--start-above=SIZE", "--start-inodes-below=N", "--max-delete=N",
                             "--max-delete-bytes=SIZE", "--whole-groups", "  15   "})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(HostOptions, DirectoryOptionWorksThereAsIfStartedThere) {
    TempDir dir;
    FourFiles(dir);
    TempDir elsewhere;
    elsewhere.File("old", 10, Utc(1980, 6, 1));  // older than all of dir's: never touched
    // "!" erases the oldest group of the directory it works in. Were -C ignored, that would be
    // "old" in the starting directory, so the two listings below tell the two cases apart.
    const RunResult r = RunKova(elsewhere.path(), {"-C", dir.path(), "!"});
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(">>> Directory " + dir.path() + " uses "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" - a "), std::string::npos);
    EXPECT_EQ(dir.Names(), (Names{"b", "c", "d"}));
    EXPECT_EQ(elsewhere.Names(), Names{"old"});
    // Relative to where it was started, each -C from the one before, and
    // the summary names the directory's absolute path.
    std::filesystem::create_directories(elsewhere / "x/y");
    const std::string inner = elsewhere / "x/y";
    {
        // The stream is a temporary, destroyed at the end of the statement, which writes out and
        // closes the file before kova is started on the directory.
        std::ofstream(inner + "/f") << "1";
    }
    const RunResult nested = RunKova(elsewhere.path(), {"-C", "x", "--directory=y", "?"});
    EXPECT_EQ(nested.exit, 0) << nested.err;
    EXPECT_NE(nested.out.find(">>> Directory " + inner + " uses "), std::string::npos) << nested.out;
    // Through a symbolic link the summary names where it leads.
    ASSERT_EQ(symlink(dir.path().c_str(), (elsewhere / "link").c_str()), 0);
    // "%1" is a preview, so this run leaves the files of dir alone. What is compared is the path
    // in the summary, which must be the real directory and not the name of the link.
    const RunResult linked = RunKova(elsewhere.path(), {"--directory", "link", "%1"});
    EXPECT_NE(linked.out.find(">>> Directory " + dir.path() + " uses "), std::string::npos) << linked.out;
}

TEST(HostOptions, ADirectoryThatCannotBeEnteredOrReadEndsWith13AndNothingIsDone) {
    TempDir dir;
    FourFiles(dir);
    const struct {
        std::string directory;
        std::string err;
    } cases[] = {
        {"/nonexistent/dl", "kova: cannot enter the directory \"/nonexistent/dl\": No such file or directory\n"},
        {"", "kova: cannot enter the directory \"\": No such file or directory\n"},
        {dir / "a", "kova: cannot enter the directory \"" + dir / "a" + "\": Not a directory\n"},
        {"bad\x1b[2Jname", "kova: cannot enter the directory \"bad?[2Jname\": No such file or directory\n"},
    };
    // The messages are compared whole. In the last case the escape byte 0x1b comes out as "?"
    // while the harmless "[2J" after it stays, so a directory name cannot send a control sequence
    // to the terminal that shows the message.
    for (const auto& c : cases) {
        const RunResult r = RunKova(dir.path(), {"-C", c.directory, "!"});
        EXPECT_EQ(r.exit, 13);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // As another user: a directory it may only search, and one it may not
    // enter at all.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    // The checks above have already run when the test is skipped here for want of root; the rest
    // needs a user whose permissions the kernel really enforces, which root's are not.
    RunOptions nobody;
    nobody.uid = kNobody;
    TempDir searchOnly;
    searchOnly.File("x", 10, Utc(1990, 1, 1), 0666);
    // Mode 0711 gives other users search permission without read permission: the directory can be
    // entered, but its names cannot be listed. That is why the message says "cannot read" here and
    // "cannot enter" after the change to 0700 below.
    chmod(searchOnly.path().c_str(), 0711);
    const RunResult unread = RunKova("/", {"-C", searchOnly.path(), "!"}, nobody);
    EXPECT_EQ(unread.exit, 13);
    EXPECT_EQ(unread.out, "");
    EXPECT_EQ(unread.err, "kova: cannot read the directory \"" + searchOnly.path() + "\": Permission denied\n");
    chmod(searchOnly.path().c_str(), 0700);
    const RunResult closed = RunKova("/", {"-C", searchOnly.path(), "!"}, nobody);
    EXPECT_EQ(closed.exit, 13);
    EXPECT_EQ(closed.err, "kova: cannot enter the directory \"" + searchOnly.path() + "\": Permission denied\n");
    // This check is made as root, which may look into the directory whatever its mode, so the
    // closed directory needs no chmod back before it.
    EXPECT_TRUE(searchOnly.Exists("x"));
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
}

// The report with the lines that name the free space taken out, which
// another process may change between two runs.
std::string WithoutFreeSpace(std::string report) {
    // For each of the two beginnings the text from its first appearance up to the line end is cut,
    // and the line end itself stays. Both reports of a pair therefore keep the same empty line in
    // that place, and the comparison still notices a line that is there in one and missing in the
    // other.
    for (const char* head : {">>> File system ", ">>> kova could free up to "}) {
        const size_t at = report.find(head);
        // If no line end follows, find gives npos and the count becomes larger than what is left;
        // erase then simply cuts to the end of the text.
        if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
    }
    return report;
}

// The table pairs each dry run with the preview letter it must equal: "#" under -n answers as "%",
// and "$" as "&". Modes that are previews already are unchanged by -n. As nothing is erased by
// either side, one set of files serves all the cases.
TEST(HostOptions, ADryRunReportsEachModeAsItsPreviewAndErasesNothing) {
    TempDir dir(1 << 20);
    FourFiles(dir);
    const struct {
        Args dry;
        Args preview;
    } cases[] = {
        {{"-n", "#1K"}, {"%1K"}},
        {{"--dry-run", "$a"}, {"&a"}},
        {{"-n", "#9000", "+[ab]"}, {"%9000", "+[ab]"}},
        {{"-n", "?"}, {"?"}},
        {{"-n", "%1K"}, {"%1K"}},
        {{"-n", "&a"}, {"&a"}},
        {{"-n", "!x"}, {"!x"}},  // refused as it is without -n
    };
    // Element 1 of the dry arguments is the mode after -n or --dry-run, which is what names the
    // case in a failure.
    for (const auto& c : cases) {
        const RunResult dry = RunKova(dir.path(), c.dry);
        const RunResult preview = RunKova(dir.path(), c.preview);
        EXPECT_EQ(dry.exit, preview.exit) << c.dry[1];
        EXPECT_EQ(WithoutFreeSpace(dry.out), WithoutFreeSpace(preview.out)) << c.dry[1];
    }
    // "!" lists the oldest group as "!" would erase it.
    const RunResult bang = RunKova(dir.path(), {"-n", "!"});
    EXPECT_EQ(bang.exit, 0);
    // The 10 bytes of a are counted as one whole cluster, and that figure appears three times in
    // its line. With a cluster of 4096 the line reads " - a 4096 4096 (1990-01-01) [00:00:00] -
    // would be deleted (4096).".
    const long cluster = FiguresOf(dir.path()).cluster;
    const std::string c = std::to_string(cluster);
    EXPECT_TRUE(EndsWith(bang.out, "\n - a " + c + " " + c + " (1990-01-01) [00:00:00] - would be deleted (" + c +
                                       ").\n>>> 1 file(s) could have been deleted [0].\n"))
        << bang.out;
    EXPECT_EQ(bang.err, "");
    // "@" has no preview: refused as a bad first parameter, with the reason.
    const RunResult ask = RunKova(dir.path(), {"-n", "@"});
    // The status is 6 and not the 11 that "@" gives without -n when the output is not a terminal,
    // so the missing preview must be found before the terminal is looked at.
    EXPECT_EQ(ask.exit, 6);
    EXPECT_TRUE(EndsWith(ask.out, ">>> Error in first parameter [6].\n")) << ask.out;
    EXPECT_TRUE(EndsWith(ask.err, "kova: '@': --dry-run has no preview of '@', which asks before each file; '?' "
                                  "lists the groups\n"))
        << ask.err;
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
    // The letter of the preview of "!" is no mode a user may type.
    EXPECT_EQ(RunKova(dir.path(), {"\x01"}).exit, 6);
}

// Each case checks the exit status and the reason on standard error together. Exact amounts appear
// in the messages, hence the file system of its own: on a shared one the free space could change
// between measuring it and running kova.
TEST(HostOptions, EachRefusalSaysOnStandardErrorWhatIsWrongWithTheParameter) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root) for exact figures";
    FourFiles(dir);
    // A file of no bytes takes no cluster, so it gives "$empty" something to refuse and adds
    // nothing to the sums of the space cases.
    dir.File("empty", 0, Utc(1995, 1, 1));
    const DriveFigures f = FiguresOf(dir.path());
    const long long c = f.cluster;
    // Four times the total is out of reach whatever is free: since free is at most total, at least
    // three times the total would still have to be freed. That leads to status 8, while a lack of
    // files that may go leads to 9.
    const long long huge = f.total * 4;
    // All the file system holds, more than the three files that may go: "d"
    // is read-only.
    ASSERT_EQ(chmod((dir / "d").c_str(), 0444), 0);
    // This asks for four clusters more than are free, while a, b and c hold three. With clusters
    // of 4096 the message speaks of 16384 bytes to free and 12288 available. The amount must stay
    // below the total size, or the case would end with 8 instead of 9.
    const long long tooMuch = f.free + 4 * c;
    const std::string longName(PATH_MAX + 10, 'n');  // longer than any path the kernel takes
    // Two cases need working out. "%$8000000000000000" is too large only when read as hexadecimal:
    // it is 9223372036854775808, one more than the limit in the message. The case with "+[ab]"
    // asks for three clusters, but the mask leaves a and b with two, so it fails with 9 although c
    // could have covered the rest.
    const struct {
        Args args;
        int exit;
        // What follows "kova: " on the last line of standard error, without the line end.
        std::string line;
    } cases[] = {
        {{"#5XB"}, 3, "'#5XB': 'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)"},
        {{"%1.5"}, 3, "'%1.5': a fraction needs a unit after it"},
        {{"%$8000000000000000"}, 3, "'%$8000000000000000': the number is too large: more than "
                                    "9223372036854775807 bytes"},
        {{"$" + longName}, 4, "'$" + longName + "': nothing of that name was found"},
        {{"$" + longName + "/x"}, 4, "'$" + longName + "/x': its directory cannot be read (missing, or no permission)"},
        {{"&nothing*"}, 4, "'&nothing*': nothing of that name was found"},
        {{"$/nonexistent/x"}, 4, "'$/nonexistent/x': its directory cannot be read (missing, or no permission)"},
        {{"$empty"}, 4, "'$empty': what it names takes no space (0 bytes)"},
        {{"!", "+a", "b"}, 5, "'b': a third parameter: kova takes a mode and at most a '+MASK' (quote both, or "
                              "the shell may split or expand them)"},
        {{"x"}, 6, "'x': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
        {{"--", "-x"}, 6, "'-x': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
        {{"!", "a"}, 7, "'a': the second parameter must be a mask after '+' (as '+*.log')"},
        {{"#10%", "/"}, 7, "'/': the second parameter must be a mask after '+' (as '+*.log'); to work in that "
                           "directory, name it with -C before the mode: kova -C '/' '#10%'"},
        {{"!", "-n"}, 7, "'-n': the second parameter must be a mask after '+' (as '+*.log'); options come "
                         "before the mode: kova -n '!'"},
        {{"#" + std::to_string(huge)}, 8,
         "'#" + std::to_string(huge) + "': to have " + std::to_string(huge) + " bytes free, " +
             std::to_string(huge - f.free) + " more must be freed: more than the whole file system holds (" +
             std::to_string(f.total) + " bytes)"},
        {{"#" + std::to_string(tooMuch)}, 9,
         "'#" + std::to_string(tooMuch) + "': to have " + std::to_string(tooMuch) + " bytes free, " +
             std::to_string(4 * c) + " more must be freed, but the files that may take part hold only " +
             std::to_string(3 * c) + " bytes"},
        {{"%" + std::to_string(f.free + 3 * c), "+[ab]"}, 9,
         "'%" + std::to_string(f.free + 3 * c) + "': to have " + std::to_string(f.free + 3 * c) + " bytes free, " +
             std::to_string(3 * c) + " more must be freed, but the files that may take part hold only " +
             std::to_string(2 * c) + " bytes"},
        {{"@"}, 11, "'@': asks before each file on the terminal, but standard output is not the terminal"},
    };
    for (const auto& k : cases) {
        const RunResult r = RunKova(dir.path(), k.args);
        EXPECT_EQ(r.exit, k.exit) << k.line;
        // The help screen may come first; the line is the last.
        EXPECT_EQ(LastLine(r.err), "kova: " + k.line) << r.err;
        // The reason on standard error comes in addition to the report: standard output must still
        // close with its own ">>> " line.
        EXPECT_EQ(LastLine(r.out).rfind(">>> ", 0), 0u) << r.out;  // the final line stays as it is
    }
    // Runs that are not refused say nothing there.
    for (const Args& args : {Args{"#1"}, Args{"%" + std::to_string(f.free + c)}})
        EXPECT_EQ(RunKova(dir.path(), args).err, "") << args[0];
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d", "empty"}));
}

// ---- modes as options ------------------------------------------------------

// Each mode option runs exactly as its letter: the same report, the same
// exit status, the same files left.
TEST(HostModeOptions, EachRunsExactlyAsItsLetter) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root) for exact figures";
    FourFiles(dir);
    const DriveFigures f = FiguresOf(dir.path());
    // The amount is fixed once, from the free space with all four files present. It stays right
    // for every case because the files are put back before each run, which returns the free space
    // to the same figure.
    const std::string twoBlocks = std::to_string(f.free + 2 * f.cluster);  // erases a and b
    const struct {
        Args options;
        Args letters;
    } cases[] = {
        {{"--list"}, {"?"}},
        {{"--oldest"}, {"!"}},
        {{"--free=" + twoBlocks}, {"#" + twoBlocks}},
        {{"--free", "1K"}, {"#1K"}},  // enough free already: 2
        {{"--room-for=a"}, {"$a"}},
        {{"--room-for=nothing*"}, {"$nothing*"}},
        {{"-n", "--oldest"}, {"-n", "!"}},
        {{"-n", "--free=" + twoBlocks}, {"%" + twoBlocks}},
        {{"--dry-run", "--room-for=a"}, {"&a"}},
        {{"--mask=[cd]", "--oldest"}, {"!", "+[cd]"}},
        {{"--free=" + twoBlocks, "+[bcd]"}, {"#" + twoBlocks, "+[bcd]"}},
        {{"--mask=[bcd]", "-n", "--free=" + twoBlocks}, {"%" + twoBlocks, "+[bcd]"}},
        {{"--json", "--list"}, {"--json", "?"}},
        {{"--keep-newest=1", "--oldest"}, {"--keep-newest=1", "!"}},
        {{"--ask"}, {"@"}},  // refused off the terminal: the reason names each as given
    };
    for (const auto& c : cases) {
        // A case may erase files, so they are put back before each of its two runs; otherwise the
        // second would start from what the first had left and the comparison would mean nothing.
        FourFiles(dir);
        const RunResult byOption = RunKova(dir.path(), c.options);
        // The names are taken now because the next call of FourFiles changes the directory again.
        const Names leftByOption = dir.Names();
        FourFiles(dir);
        const RunResult byLetter = RunKova(dir.path(), c.letters);
        const std::string what = testing::PrintToString(c.options);
        EXPECT_EQ(byOption.exit, byLetter.exit) << what;
        EXPECT_EQ(WithoutFreeSpace(byOption.out), WithoutFreeSpace(byLetter.out)) << what;
        EXPECT_EQ(leftByOption, dir.Names()) << what;
        // Refusals quote the mode as it was typed, such as "--room-for=nothing*" against
        // "$nothing*", so their texts rightly differ. Only silence can be compared: where the
        // letter says nothing, the option must say nothing either.
        if (byLetter.err.empty()) {
            EXPECT_EQ(byOption.err, "") << what;
        }
    }
    // The comparisons above would also hold if both forms did nothing, so one option is checked
    // here against a known result.
    FourFiles(dir);
    EXPECT_EQ(RunKova(dir.path(), {"--oldest"}).exit, 0);
    EXPECT_EQ(dir.Names(), (Names{"b", "c", "d"}));
}

// A mode that clashes or comes twice ends with 6, a mask that comes twice or is malformed with 7.
// Clashes between options are found before any report is begun, so standard output is empty; the
// others still close a report with an error line.
TEST(HostModeOptions, AModeOrMaskGivenTwiceOrModesThatCannotGoTogetherAreRefused) {
    TempDir dir;
    FourFiles(dir);
    const std::string together = ": --list, --ask and --oldest each take no other mode or limit";
    const struct {
        Args args;
        int exit;
        // For two options that cannot be combined the last line is the hint, as the reason stands
        // in the line above it; that reason is compared separately after the loop.
        std::string err;  // its last line
        std::string last;  // the report's last line; empty: no report
    } cases[] = {
        {{"--list", "--free=1G"}, 6, "Try 'kova --help'.", ""},
        {{"--oldest", "--ask"}, 6, "Try 'kova --help'.", ""},
        // The two free-space limits go together (host_limits_test.cpp).
        {{"--free=1G", "--room-for=gone"}, 4, "kova: --room-for=gone: nothing of that name was found, or it takes no "
                                              "space",
         ">>> Error in file \"gone\" [4]."},
        {{"--oldest", "!"}, 6, "kova: '!': a mode given twice, here and as --oldest (give one of them)",
         ">>> Error in first parameter [6]."},
        {{"--free=1G", "%1G"}, 6, "kova: '%1G': a mode given twice, here and as --free=1G (give one of them)",
         ">>> Error in first parameter [6]."},
        {{"-n", "--ask"}, 6,
         "kova: '--ask': --dry-run has no preview of --ask, which asks before each file; --list lists the groups",
         ">>> Error in first parameter [6]."},
        {{"--mask=a"}, 6,
         "kova: '--mask=a': no mode goes with it (a first parameter ?, @, !, #, %, $ or &, or --list, --ask, "
         "--oldest, --free or --room-for)",
         ">>> Error in first parameter [6]."},
        {{"--mask=a", "!", "+b"}, 7, "kova: '+b': a mask given twice, here and as --mask=a (give one of them)",
         ">>> Error in second parameter [7]."},
        {{"--mask=a", "--oldest", "+b"}, 7, "kova: '+b': a mask given twice, here and as --mask=a (give one of them)",
         ">>> Error in second parameter [7]."},
        {{"--oldest", "a"}, 7, "kova: 'a': after --oldest a parameter must be a mask after '+' (as '+*.log')",
         ">>> Error in second parameter [7]."},
        {{"--free=5XB"}, 3, "kova: '--free=5XB': 'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)",
         ">>> Error in space specification [3]."},
        {{"--ask"}, 11, "kova: '--ask': asks before each file on the terminal, but standard output is not the terminal",
         ">>> Error: output cannot be redirected with parameter \"@\" [11]."},
    };
    for (const auto& c : cases) {
        const RunResult r = RunKova(dir.path(), c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.exit, c.exit) << what;
        EXPECT_EQ(LastLine(r.err), c.err) << what << "\n" << r.err;
        // The report keeps its fixed wording even where standard error names the option: "--ask"
        // is refused there under its own name, while the report's line speaks of parameter "@".
        EXPECT_EQ(LastLine(r.out), c.last) << what;
    }
    // Two options: the line names both, before the hint.
    EXPECT_EQ(RunKova(dir.path(), {"--free=1G", "--list"}).err,
              "kova: options '--free' and '--list' cannot be combined" + together + "\nTry 'kova --help'.\n");
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
}

// The file of "$" in a directory the user may not read, search, or either:
// the run's own lookup and the line that explains it both blame the
// directory, whatever of it was refused.
TEST(HostOptions, AFileToMakeRoomForInADirectoryTheUserMayNotReadIsRefusedForItsDirectory) {
    // Root would pass all the permission checks, so the refusals can be seen only by a run under
    // another user id, and root is needed to start one.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    dir.File("old", 10, Utc(1990, 1, 1));
    ASSERT_EQ(mkdir((dir / "locked").c_str(), 0700), 0);
    dir.File("locked/x", 10, Utc(1991, 1, 1));
    RunOptions o;
    o.uid = 65534;
    // For the other user 0700 allows nothing, 0711 allows searching but not listing, and 0744
    // allows listing but not searching, so names can be read but the files behind them not
    // examined. All three must end in the same message and status 4, not the 13 kept for the
    // working directory.
    for (const mode_t mode : {0700u, 0711u, 0744u}) {
        ASSERT_EQ(chmod((dir / "locked").c_str(), mode), 0);
        const RunResult r = RunKova(dir.path(), {"$locked/x"}, o);
        EXPECT_EQ(r.exit, 4) << std::oct << mode << "\n" << r.err;
        EXPECT_EQ(LastLine(r.err), "kova: '$locked/x': its directory cannot be read (missing, or no permission)")
            << std::oct << mode;
    }
    // The working directory is writable for the other user, so "old" could have been erased; that
    // it is still there shows the refusal came first.
    EXPECT_TRUE(dir.Exists("old"));
}

// ---- the JSON report ----------------------------------------------------

bool HavePython() { return std::system("python3 -c '' >/dev/null 2>&1") == 0; }

// Runs a Python script on the text (its file is sys.argv[1]) and answers
// what it prints.
std::string Python(const std::string& script, const std::string& text) {
    // An array and not a pointer to a literal, because mkstemp writes the unique name over the X
    // characters in place. The script's name is derived from it by adding ".py".
    char path[] = "/tmp/kova-json-XXXXXX";
    const int fd = mkstemp(path);
    // A short write is answered with a text that no test expects, so it shows up as a failed
    // comparison and not as a puzzling error from Python.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "write failed";
    close(fd);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the interpreter opens it.
    std::ofstream(std::string(path) + ".py") << script;
    // Standard error is joined to the output, so a report that is not valid JSON, or lacks a
    // field, puts Python's traceback into the text that the failed comparison prints.
    const std::string command = "python3 " + std::string(path) + ".py " + path + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    unlink(path);
    unlink((std::string(path) + ".py").c_str());
    return out;
}

// Each object of the report in one line: its type, and per file the
// name's bytes in hexadecimal as os.fsencode gives them back, and the
// fields asked for.
const char kDescribe[] = R"(import json, os, sys
for line in open(sys.argv[1], 'rb').read().decode('utf-8').split('\n')[:-1]:
    o = json.loads(line)
    if o['type'] == 'file':
        print('file', os.fsencode(o['name']).hex(), *(o[k] for k in sys.argv[2:] if k in o))
    else:
        print(o['type'])
)";

std::string Describe(const std::string& jsonLines, const std::string& fields) {
    std::string script = kDescribe;
    // Python() passes no argument but the file, so the field list is written into the script
    // itself: the 12 characters of "sys.argv[2:]" become, for example, 'group size mtime
    // fate'.split(). The fields must not contain a single quote. A field missing from an object is
    // left out of its line, which then fails the comparison.
    script.replace(script.find("sys.argv[2:]"), 12, "'" + fields + "'.split()");
    return Python(script, jsonLines);
}

std::string Hex(const std::string& bytes) {
    std::string h;
    // Two digits and the terminating zero that snprintf writes.
    char b[3];
    for (char c : bytes) {
        // Without the cast a signed char such as 0xe9 would be widened to ffffffe9, and the two
        // digits that fit would be "ff" instead of "e9".
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
        h += b;
    }
    return h;
}

TEST(HostJson, NamesComeBackExactlyAndEveryFieldIsThere) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    TempDir dir;
    const std::string newline = "two\nlines", latin1 = "caf\xe9", utf8 = "caf\xc3\xa9", control = "\x1b[31mred";
    dir.File(newline, 100, Utc(1990, 1, 1));
    dir.File(latin1, 5000, Utc(1991, 1, 1));
    dir.File(utf8, 1, Utc(1991, 1, 1));
    dir.File(control, 0, Utc(1992, 1, 1));
    // The first element is the access time and the second the modification time. The nanoseconds
    // show that the report gives the full time and not just the seconds.
    const timespec t[2] = {{Utc(1990, 1, 1), 123456789}, {Utc(1990, 1, 1), 123456789}};
    utimensat(AT_FDCWD, (dir / newline).c_str(), t, 0);
    const RunResult r = RunKova(dir.path(), {"--json", "?"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    // Nothing in the report can act on a terminal.
    for (char ch : r.out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.out;
    const long c = FiguresOf(dir.path()).cluster;
    // Rounds 5000 up to whole clusters: with 4096 it is (5000 + 4095) / 4096 = 2, times 4096 =
    // 8192. The report gives this beside the plain size of 5000.
    const std::string rounded = std::to_string((5000 + c - 1) / c * c);
    // The two names of 1991 share group 2 and are ordered by their bytes: after "caf" comes 0xc3
    // in one and 0xe9 in the other, so the UTF-8 name is first.
    EXPECT_EQ(Describe(r.out, "group size mtime fate"),
              "summary\n"
              "file " + Hex(newline) + " 1 100 1990-01-01T00:00:00.123456789+00:00 listed\n"
              "file " + Hex(utf8) + " 2 1 1991-01-01T00:00:00.000000000+00:00 listed\n"  // in byte order
              "file " + Hex(latin1) + " 2 5000 1991-01-01T00:00:00.000000000+00:00 listed\n"
              "file " + Hex(control) + " 3 0 1992-01-01T00:00:00.000000000+00:00 listed\n"
              "end\n");
    EXPECT_NE(r.out.find("\"counted_bytes\":" + rounded + ","), std::string::npos) << r.out;
    // The report ends in a line end, so the last piece of the split is empty: lines[-2] is the end
    // object and lines[1:-2] are the files. Gathering the files' freed_bytes in a set prints a
    // single None if all are null; a file without the field would add "none" to it.
    const std::string check = R"(import json, sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
s, e = json.loads(lines[0]), json.loads(lines[-2])
print('kova', s['version'])
print(s['directory'], s['file_system'] != '', s['block_size'], s['target'], s['erasable_bytes'] > 0,
      e['code'], e['message'], e['count'], e['freed_bytes'], e['measured_free_bytes'])
print(*{json.loads(line).get('freed_bytes', 'none') for line in lines[1:-2]})
)";
    // "?" frees nothing and would free nothing: no bytes freed, not 0.
    EXPECT_EQ(Python(check, r.out), RunKova(dir.path(), {"--version"}).out + dir.path() + " True " +
                                        std::to_string(c) +
                                        " None True 0 4 file(s) could have been deleted 4 None None\nNone\n");
}

TEST(HostJson, ATargetRunGivesItsTargetTheFatesAndTheMeasuredFreeSpace) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root) for exact figures";
    FourFiles(dir);
    const DriveFigures f = FiguresOf(dir.path());
    // Two clusters more than are free now, which a and b together cover exactly.
    const long long c = f.cluster, asked = f.free + 2 * c;
    const RunResult r = RunKova(dir.path(), {"--json", "#" + std::to_string(asked)});
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    const std::string check = R"(import json, sys
for line in open(sys.argv[1]).read().split('\n')[:-1]:
    o = json.loads(line)
    if o['type'] == 'summary': print(o['target'])
    if o['type'] == 'file': print(o['name'], o['fate'], o['listed_bytes'], o['freed_bytes'])
    if o['type'] == 'end': print(o['code'], o['count'], o['freed_bytes'], o['target_reached'], o['measured_free_bytes'])
)";
    // The bytes in the file lines are running totals, not sizes: with clusters of 4096, a has 4096
    // and b has 8192. The target is met in the middle of the group of b and c, so c stays.
    // reachable_bytes counts all four files as they were before the run.
    const std::string C = std::to_string(c);
    EXPECT_EQ(Python(check, r.out), "{'asked_bytes': " + std::to_string(asked) + ", 'to_free_bytes': " +
                                        std::to_string(2 * c) + ", 'reachable_bytes': " + std::to_string(4 * c) +
                                        "}\n"
                                        "a deleted " + C + " " + C + "\n"
                                        "b deleted " + std::to_string(2 * c) + " " + std::to_string(2 * c) + "\n"
                                        "0 2 " + std::to_string(2 * c) + " True " + std::to_string(f.free + 2 * c) +
                                        "\n");
    EXPECT_EQ(dir.Names(), (Names{"c", "d"}));
    // Enough free space already: the target holds without erasing.
    const RunResult enough = RunKova(dir.path(), {"--json", "#1"});
    EXPECT_EQ(enough.exit, 2);
    const long long freeNow = FiguresOf(dir.path()).free;
    EXPECT_EQ(Python(check, enough.out), "{'asked_bytes': " + C + ", 'to_free_bytes': " + std::to_string(c - freeNow) +
                                             ", 'reachable_bytes': " + std::to_string(2 * c) + "}\n2 0 0 True None\n");
    // A dry run of the same: would be deleted, nothing measured.
    const RunResult dry = RunKova(dir.path(), {"--json", "-n", "!"});
    EXPECT_EQ(Python(check, dry.out), "None\nc would_be_deleted " + C + " " + C + "\n0 1 " + C + " None None\n");
    EXPECT_EQ(dir.Names(), (Names{"c", "d"}));
}

TEST(HostJson, RefusalsGiveOnlyTheEndAndAtIsRefusedWith11) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    TempDir dir;
    FourFiles(dir);
    // Prints each object's type, so an unexpected file object would show as a line of its own. "@"
    // gives the end object alone, while a bad amount or a missing file is refused after the
    // summary; get() prints None for the code and message a summary does not have.
    const std::string check = R"(import json, sys
for line in open(sys.argv[1]).read().split('\n')[:-1]:
    o = json.loads(line)
    print(o['type'], o.get('code'), o.get('message'))
)";
    const RunResult ask = RunKova(dir.path(), {"--json", "@"});
    EXPECT_EQ(ask.exit, 11);
    EXPECT_EQ(Python(check, ask.out),
              "end 11 Error: output cannot be redirected with parameter \"@\"\n");
    EXPECT_EQ(ask.err, "kova: '@': asks before each file on the terminal, and --json writes no prompts\n");
    // An amount of zero is refused as a bad space specification, unlike "#1", which is valid and
    // ends with 2 when enough is free.
    const RunResult bad = RunKova(dir.path(), {"--json", "#0"});
    EXPECT_EQ(bad.exit, 3);
    EXPECT_EQ(Python(check, bad.out), "summary None None\nend 3 Error in space specification\n");
    const RunResult missing = RunKova(dir.path(), {"--json", "$no such"});
    EXPECT_EQ(Python(check, missing.out), "summary None None\nend 4 Error in file \"no such\"\n");
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
}

// ---- one run per directory ----------------------------------------------

TEST(HostLock, ADirectoryAnotherRunHoldsIsLeftAloneWith13) {
    TempDir dir;
    FourFiles(dir);
    // The test plays the other run itself. A lock from flock belongs to the open file description
    // and not to the process, so it also stands against a kova started from here that opens the
    // directory anew.
    const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // The pid in the message must be that of the process holding the lock, which here is the test.
    const std::string line = "kova: \"" + dir.path() + "\" is in use by another run of kova (pid " +
                             std::to_string(getpid()) + "); nothing was done\n";
    // Listing and dry runs are turned away too, although they erase nothing. "x" gives 13 and not
    // 6, so the lock is tried before the mode is examined.
    for (const Args& args : {Args{"!"}, Args{"?"}, Args{"-n", "#1"}, Args{"x"}}) {
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.exit, 13) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, line);
    }
    // From elsewhere, and through a link: the same directory.
    TempDir elsewhere;
    ASSERT_EQ(symlink(dir.path().c_str(), (elsewhere / "link").c_str()), 0);
    EXPECT_EQ(RunKova(elsewhere.path(), {"-C", "link", "!"}).err, line);
    // --help and --version take no lock.
    EXPECT_EQ(RunKova(dir.path(), {"--help"}).exit, 0);
    EXPECT_EQ(RunKova(dir.path(), {"--version"}).exit, 0);
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c", "d"}));
    // Once it is let go, the next run works.
    close(held);
    // Closing the descriptor was enough to give up the lock: it goes with the last descriptor of
    // that open file, with no call to unlock it.
    EXPECT_EQ(RunKova(dir.path(), {"!"}).exit, 0);
    EXPECT_EQ(dir.Names(), (Names{"b", "c", "d"}));
}

// ---- the rules that keep files out ----------------------------------------

TEST(HostListingRules, MinAgeKeepsFreshFilesOut) {
    TempDir dir(1 << 20);
    // The ages are set against the clock, with room for a slow run: "hour" and "day" are a minute
    // past their mark, and "fresh" would need 55 seconds more to reach the 60 of the second case.
    const time_t now = time(nullptr);
    dir.File("old", 10, now - 3 * 86400);
    dir.File("day", 10, now - 86400 - 60);
    dir.File("hour", 10, now - 3600 - 60);
    dir.File("fresh", 10, now - 5);
    dir.File("future", 10, now + 3600);
    const struct {
        const char* age;
        Names listed;
    } cases[] = {
        {"--min-age=0", {"old", "day", "hour", "fresh"}},  // the future is too young for any age
        {"--min-age=60", {"old", "day", "hour"}},
        {"--min-age=1h", {"old", "day", "hour"}},
        {"--min-age=2h", {"old", "day"}},
        {"--min-age=1d", {"old", "day"}},
        {"--min-age=2d", {"old"}},
        {"--min-age=1w", {}},
    };
    // An age equal to or above the limit is listed, so 1h takes in "hour" and 2h does not.
    // "future" has an age below zero and fails even --min-age=0.
    for (const auto& c : cases) {
        const RunResult r = RunKova(dir.path(), {c.age, "?"});
        EXPECT_EQ(Listed(r.out), c.listed) << c.age << "\n" << r.out;
    }
    if (dir.Mounted()) {  // only "old" may take part: one block, where two are asked for
        const DriveFigures f = FiguresOf(dir.path());
        EXPECT_EQ(RunKova(dir.path(), {"--min-age=2d", "#" + std::to_string(f.free + 2 * f.cluster)}).exit, 9);
    }
    // The first run erases "old" and the second "day", one group each. "hour" is old enough as
    // well and stays because its turn has not come, while "fresh" and "future" are kept out by the
    // rule.
    RunKova(dir.path(), {"--min-age=1h", "!"});
    RunKova(dir.path(), {"--min-age=1h", "!"});
    EXPECT_EQ(dir.Names(), (Names{"fresh", "future", "hour"}));
}

// The count is in files, but a group is kept whole as soon as one of its files is among the
// newest. Keeping 3 covers both files of 1992 and one of 1991, so the other of 1991 stays too and
// g1 alone is left to go. A count above the number of files keeps them all.
TEST(HostListingRules, KeepNewestKeepsWholeGroupsOut) {
    TempDir dir(1 << 20);
    dir.File("g1", 10, Utc(1990, 1, 1));
    dir.File("g2a", 10, Utc(1991, 1, 1));
    dir.File("g2b", 10, Utc(1991, 1, 1));
    dir.File("g3a", 10, Utc(1992, 1, 1));
    dir.File("g3b", 10, Utc(1992, 1, 1));
    const struct {
        const char* keep;
        Names listed;
    } cases[] = {
        {"--keep-newest=0", {"g1", "g2a", "g2b", "g3a", "g3b"}},
        {"--keep-newest=1", {"g1", "g2a", "g2b"}},  // the newest file's group stays whole
        {"--keep-newest=2", {"g1", "g2a", "g2b"}},
        {"--keep-newest=3", {"g1"}},
        {"--keep-newest=5", {}},
        {"--keep-newest=99", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Listed(RunKova(dir.path(), {c.keep, "?"}).out), c.listed) << c.keep;
    if (dir.Mounted()) {  // only g1 may take part: one block, where two are asked for
        const DriveFigures f = FiguresOf(dir.path());
        // Keeping 4 covers the groups of 1992 and 1991 exactly, which leaves one cluster to free
        // where two are asked for.
        EXPECT_EQ(RunKova(dir.path(), {"--keep-newest=4", "#" + std::to_string(f.free + 2 * f.cluster)}).exit, 9);
    }
    // This erases g1. The four files left are all covered by the same rule, so the run after it
    // has nothing to erase, and that is a success with status 0 and not an error.
    EXPECT_EQ(RunKova(dir.path(), {"--keep-newest=3", "!"}).exit, 0);
    EXPECT_NE(RunKova(dir.path(), {"--keep-newest=3", "!"}).out.find(">>> 0 file(s) deleted [0]."),
              std::string::npos);  // nothing left that may go
    EXPECT_EQ(dir.Names(), (Names{"g2a", "g2b", "g3a", "g3b"}));
}

TEST(HostListingRules, ExcludedNamesNeverTakePart) {
    TempDir dir;
    dir.File("a.part", 10, Utc(1990, 1, 1));
    dir.File("keep-me", 10, Utc(1990, 1, 1));
    dir.File("b.log", 10, Utc(1991, 1, 1));
    dir.File("c.log", 10, Utc(1992, 1, 1));
    // The expected names are in the order of the report, oldest group first and by name within a
    // group, so "keep-me" comes before "b.log". dir.Names() below is compared in plain name order
    // instead.
    const struct {
        Args options;
        Names listed;
    } cases[] = {
        {{"--exclude=*.part"}, {"keep-me", "b.log", "c.log"}},
        {{"--exclude=*.part", "--exclude", "keep-*"}, {"b.log", "c.log"}},
        {{"--exclude=*.log"}, {"a.part", "keep-me"}},
        {{"--exclude=b.log"}, {"a.part", "keep-me", "c.log"}},
        {{"--exclude=[ab]*"}, {"keep-me", "c.log"}},
        {{"--exclude=*"}, {}},
    };
    for (const auto& c : cases) {
        // The table is const and holds the options alone, so the mode is added to a copy; it has
        // to come after the options.
        Args args = c.options;
        args.push_back("?");
        EXPECT_EQ(Listed(RunKova(dir.path(), args).out), c.listed) << c.options[0];
    }
    // With a mask, and with the other rules and -C together.
    EXPECT_EQ(Listed(RunKova(dir.path(), {"--exclude=c*", "?", "+*.log"}).out), Names{"b.log"});
    TempDir elsewhere;
    // The patterns apply to the directory named by -C. Without them "!" would erase the group of
    // 1990, "a.part" and "keep-me"; with both excluded, "b.log" becomes the oldest and is the one
    // that goes.
    EXPECT_EQ(RunKova(elsewhere.path(), {"-C", dir.path(), "--exclude=*.part", "--exclude=keep-*", "!"}).exit, 0);
    EXPECT_EQ(dir.Names(), (Names{"a.part", "c.log", "keep-me"}));
}

}  // namespace
}  // namespace kova::hosttest
