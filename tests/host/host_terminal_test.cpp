// kova on a real terminal: each test runs it in a tmux pane of a private
// tmux server, types keys into it and reads the screen back. Screens are
// polled a bounded number of times for the text a step waits for, so the
// tests neither sleep blindly nor hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "numbered.h"

namespace kova::hosttest {
namespace {

using tests::Numbered;

using Names = std::vector<std::string>;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool HaveTmux() { return system("tmux -V >/dev/null 2>&1") == 0; }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One pane running kova with the arguments in dir, on a UTF-8 terminal of
// the given size. When kova ends, its exit code and the terminal's mode
// are written beside the pane's socket. Or (Pane::Bash) a pane with an
// interactive bash in dir, kova on its path, for the test to type into.
class Pane {
public:
    struct Bash {};
    Pane(const TempDir& dir, Bash, int rows, int columns = 80) {
        socket_ = work_ / "tmux.sock";
        std::string kovaDir = KovaBinary();
        kovaDir.erase(kovaDir.rfind('/'));
        const std::string command = "cd " + Quote(dir.path()) + " && exec env -i PATH=" + Quote(kovaDir) +
                                    ":/usr/bin:/bin HOME=/tmp TERM=screen LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC " +
                                    "PS1='$ ' bash --norc --noprofile -i";
        Tmux("-f /dev/null new-session -d -s kova -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " " + Quote(command));
        WaitFor("$");
    }
    Pane(const TempDir& dir, const std::vector<std::string>& args, int rows, int columns = 80)
        : Pane(dir.path(), args, rows, columns) {}
    Pane(const std::string& dir, const std::vector<std::string>& args, int rows, int columns = 80) {
        socket_ = work_ / "tmux.sock";
        pidFile_ = work_ / "pid";
        // The shell outlives a Ctrl-C (it traps it) to note the exit code.
        std::string command = "trap true INT; cd " + Quote(dir) + " && TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
                              "sh -c 'echo $$ > " + pidFile_ + "; exec \"$0\" \"$@\"' " + Quote(KovaBinary());
        for (const std::string& a : args) {
            command += ' ';
            command += Quote(a);
        }
        command += "; rc=$?; stty -a > " + Quote(work_ / "stty") + "; echo rc=$rc > " + Quote(work_ / "rc") +
                   "; sleep 600";
        {
            std::ofstream(work_ / "run.sh") << command << "\n";
        }
        Tmux("-f /dev/null new-session -d -s kova -x " + std::to_string(columns) + " -y " +
             std::to_string(rows) + " " + Quote("sh " + Quote(work_ / "run.sh")));
    }
    ~Pane() { Tmux("kill-server"); }

    std::string Screen() { return Tmux("capture-pane -p -t kova"); }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::stringstream s(Screen());
        for (std::string line; std::getline(s, line);) rows.push_back(line);
        return rows;
    }
    // Polls the screen until it shows the text; false after about ten
    // seconds.
    // The screen holds no trailing blanks, so neither does the text looked
    // for.
    bool WaitFor(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        for (int i = 0; i < 200; ++i) {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << Screen();
        return false;
    }
    void Keys(const std::string& keys) { Tmux("send-keys -t kova " + keys); }
    // A command line typed into the shell.
    void Type(const std::string& line) {
        Literal(line);
        Keys("Enter");
    }

    // Bytes as the terminal would send them (send-keys -l).
    void Literal(const std::string& bytes) { Tmux("send-keys -t kova -l " + Quote(bytes)); }
    // The screen with its colours as escape sequences, and the pane's title.
    std::string ScreenWithColours() { return Tmux("capture-pane -p -e -t kova"); }
    std::string Title() { return Tmux("display-message -p -t kova '#{pane_title}'"); }
    // kova's exit code, once it has ended; -1 if it does not end in time.
    int ExitCode() {
        for (int i = 0; i < 200; ++i) {
            const std::string rc = ReadFile(work_ / "rc");
            if (rc.rfind("rc=", 0) == 0 && rc.back() == '\n') return std::stoi(rc.substr(3));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string TerminalMode() { return ReadFile(work_ / "stty"); }
    // Every row the pane has shown, the scrolled-away ones first.
    std::vector<std::string> History() {
        std::vector<std::string> rows;
        std::stringstream s(Tmux("capture-pane -p -S - -t kova"));
        for (std::string line; std::getline(s, line);) rows.push_back(line);
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    // kova's process id.
    int Pid() { return std::atoi(ReadFile(pidFile_).c_str()); }
    // The terminal goes away: the tmux server ends and the pane hangs up.
    void HangUp() { Tmux("kill-server"); }

private:
    std::string Tmux(const std::string& args) { return Shell("tmux -S " + Quote(socket_) + " " + args + " 2>&1"); }

    TempDir work_;
    std::string socket_;
    std::string pidFile_;
};

// The rows of the screen from the first that holds the text, or nothing.
std::vector<std::string> RowsFrom(Pane& pane, const std::string& text) {
    std::vector<std::string> rows = pane.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return {rows.begin() + static_cast<long>(i), rows.end()};
    return {};
}

class HostTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(HostTerminal, HelpBoxInBoxDrawingCharactersOnAUtf8Terminal) {
    TempDir dir;
    Pane pane(dir, std::vector<std::string>{}, 25);
    ASSERT_TRUE(pane.WaitFor("kova 1.3"));
    const std::string screen = pane.Screen();
    EXPECT_NE(screen.find("\u2554\u2550\u2550\u2550"), std::string::npos) << screen;  // ╔═══
    EXPECT_NE(screen.find("\u255a\u2550\u2550\u2550"), std::string::npos) << screen;  // ╚═══
    EXPECT_NE(screen.find("\u2551 - Param. ! ...... deletes every file of the oldest group.            \u2551"),
              std::string::npos);
    EXPECT_EQ(pane.ExitCode(), 0);
}

// One group of 30 files fills more than a page in either height.
void ThirtyFiles(const TempDir& dir) {
    for (int i = 0; i < 30; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%02d", i);
        dir.File(name, 10, Utc(1990, 1, 1));
    }
}

void ExpectPausedPage(Pane& pane, int rows) {
    ASSERT_TRUE(pane.WaitFor("- more - "));
    const std::vector<std::string> screen = pane.Rows();
    ASSERT_GE(screen.size(), static_cast<size_t>(rows));
    EXPECT_EQ(screen[static_cast<size_t>(rows - 1)].rfind("- more -", 0), 0u) << pane.Screen();  // on the bottom row
    // Nothing of the page scrolled away unread: the report's first line is
    // still on the screen.
    EXPECT_NE(pane.Screen().find(">>> Directory "), std::string::npos) << pane.Screen();
    pane.Keys("Space");
    ASSERT_TRUE(pane.WaitFor(">>> 30 file(s) deleted [0]."));
    EXPECT_EQ(pane.Screen().find(">>> Directory "), std::string::npos);  // a fresh page
    EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(HostTerminal, PagePauseOnTheBottomRowOfA25RowTerminal) {
    TempDir dir;
    ThirtyFiles(dir);
    Pane pane(dir, {"!"}, 25);
    ExpectPausedPage(pane, 25);
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(HostTerminal, PagePauseOnTheBottomRowOfA24RowTerminal) {
    TempDir dir;
    ThirtyFiles(dir);
    Pane pane(dir, {"!"}, 24);
    ExpectPausedPage(pane, 24);
}

TEST_F(HostTerminal, AtPromptTakesYesNoAndEscAndIgnoresFunctionKeys) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    dir.File("c", 10, Utc(1992, 1, 1));
    Pane pane(dir, {"@"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    pane.Keys("F1");
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    EXPECT_NE(pane.Screen().find("[00:00:00] - deleted ("), std::string::npos) << pane.Screen();
    pane.Keys("n");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"c\" [Y/N/Esc]? "));
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor(">>> 1 file(s) deleted [0]."));
    const std::string screen = pane.Screen();
    EXPECT_EQ(screen.find("[Y/N/Esc]?"), std::string::npos) << screen;  // every prompt cleared
    EXPECT_NE(screen.find(" - b "), std::string::npos);
    EXPECT_EQ(pane.ExitCode(), 0);
    EXPECT_EQ(dir.Names(), (Names{"b", "c"}));
}

TEST_F(HostTerminal, MouseClicksAndTerminalStringsNeverAnswerTheAtPrompt) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    Pane pane(dir, {"@"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    pane.Literal("\x1b[M Y*");               // X10: a click at column 57, the "Y" of it
    pane.Literal("\x1b[<0;57;10M\x1b[<0;57;10m");  // SGR press and release
    pane.Literal("\x1b[32;89;10M");           // urxvt
    pane.Literal("\x1b]2;y\x07\x1bPy\x1b\\"); // strings with a y inside
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(pane.Screen().find(">>> Delete file \"a\" [Y/N/Esc]?"), std::string::npos) << pane.Screen();
    EXPECT_TRUE(dir.Exists("a"));
    pane.Keys("n");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor(">>> 0 file(s) deleted [0]."));
    EXPECT_EQ(pane.ExitCode(), 0);
    EXPECT_EQ(dir.Names(), (Names{"a", "b"}));
}

TEST_F(HostTerminal, ADirectoryNameCannotRetitleOrColourTheTerminal) {
    TempDir dir;
    const std::string hostile = dir / "\x1b]2;PWNED\x07\x1b[31m";
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    Pane pane(hostile, {"!"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> 0 file(s) deleted [0]."));
    EXPECT_NE(pane.Screen().find("/?]2;PWNED??[31m uses "), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.Title().find("PWNED"), std::string::npos) << pane.Title();
    EXPECT_EQ(pane.ScreenWithColours().find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(pane.ExitCode(), 0);
}

TEST_F(HostTerminal, ContinuePromptGoesOnWithEnterAndStopsOnAnyOtherKey) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    dir.File("c", 10, Utc(1992, 1, 1));
    Pane pane(dir, {"?"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Press return to continue preview : "));
    EXPECT_EQ(pane.Screen().find(" - b "), std::string::npos);
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitFor(" - b "));
    ASSERT_TRUE(pane.WaitFor(">>> Press return to continue preview : "));
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor(">>> 2 file(s) could have been deleted [0]."));
    EXPECT_EQ(pane.Screen().find(" - c "), std::string::npos);
    EXPECT_EQ(pane.ExitCode(), 0);
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c"}));
}

// Waits until the report stops: at a page prompt (true, its rows above
// the prompt in page) or at its end (false).
bool NextPause(Pane& pane, std::vector<std::string>& page) {
    for (int i = 0; i < 200; ++i) {
        std::vector<std::string> rows = pane.Rows();
        if (!rows.empty() && rows.back().rfind("- more -", 0) == 0) {
            page.assign(rows.begin(), rows.end() - 1);
            return true;
        }
        for (const std::string& r : rows)
            if (r.rfind(">>> ", 0) == 0 && r.find("[") != std::string::npos && r.back() == '.') return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the report neither paused nor ended:\n" << pane.Screen();
    return false;
}

// On a terminal of six rows every line counts toward the page (the empty
// line before the final one too), "#" pauses as every mode does, and each
// page holds exactly the lines written since the last pause: gathered, the
// pages are the whole report, none of it scrolled away unread.
TEST_F(HostTerminal, EveryLineCountsTowardAPageOfSixRowsInEveryMode) {
    constexpr int kRows = 6;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int files;  // in the oldest group
        const char* last;
        int exit;
    };
    const std::vector<Case> cases = {
        {"the empty line before the final one", {"-n", "!"}, 2, ">>> 2 file(s) could have been deleted [0].", 0},
        {"a size target", {"#1K"}, 1, ">>> Enough free space in disk, no file deleted [2].", 2},
        {"a preview of a size target", {"%1K"}, 1, ">>> Enough free space in disk, no file deleted [2].", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (int i = 0; i < c.files; ++i) dir.File("old" + std::to_string(i), 10, Utc(1990, 1, 1));
        dir.File("new", 10, Utc(2000, 1, 1));
        Pane pane(dir, c.args, kRows);
        std::vector<std::string> seen, page;
        int pauses = 0;
        while (NextPause(pane, page) && pauses < 20) {
            ++pauses;
            EXPECT_EQ(page.size(), static_cast<size_t>(kRows - 1)) << c.what;
            seen.insert(seen.end(), page.begin(), page.end());
            const std::string before = pane.Screen();
            pane.Keys("Space");
            for (int i = 0; i < 200 && pane.Screen() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(pauses, 1) << c.what;
        EXPECT_EQ(pane.ExitCode(), c.exit) << c.what;
        const std::vector<std::string> history = pane.History();
        ASSERT_GE(history.size(), seen.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(history.begin(), history.begin() + static_cast<long>(seen.size())), seen)
            << c.what << ": a page lost a line that scrolled away unread";
        EXPECT_EQ(history.back(), c.last) << c.what;
        EXPECT_TRUE(dir.Exists("new")) << c.what;
    }
}

// "q" at the pause that comes before the continue prompt of "?" ends the
// run at once, as in every other mode: no prompt asks for one more key.
TEST_F(HostTerminal, QAtAPauseBeforeTheContinuePromptEndsTheRunAtOnce) {
    TempDir dir;
    for (int i = 1; i <= 4; ++i) dir.File("g" + std::to_string(i), 10, Utc(1990, 1, i));
    Pane pane(dir, {"?"}, 6);
    std::vector<std::string> page;
    ASSERT_TRUE(NextPause(pane, page));  // within the summary
    pane.Keys("Space");
    ASSERT_TRUE(pane.WaitFor(">>> Press return to continue preview : "));
    pane.Keys("Enter");
    ASSERT_TRUE(NextPause(pane, page));  // a page full before the next prompt
    EXPECT_EQ(page.back().rfind(" - g2 ", 0), 0u) << pane.Screen();
    pane.Keys("q");
    ASSERT_TRUE(pane.WaitFor(">>> 2 file(s) could have been deleted [0]."));
    EXPECT_EQ(pane.Screen().find("Press return"), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.ExitCode(), 0);
}

// The line on standard error that says why a run was refused comes after
// the final line; where it would push rows of the last page off the screen
// unread, that page pauses first. Every row the run wrote stood on the
// screen at a pause or at the end: each screen follows on from the ones
// before, with no row between them that none showed.
TEST_F(HostTerminal, ARefusalsLineOnStandardErrorNeverPushesTheLastPageAwayUnread) {
    constexpr int kRows = 6;
    TempDir dir;
    dir.File("old", 10, Utc(1990, 1, 1));
    dir.File(".hidden", 10, Utc(1990, 1, 1));  // one line more in the summary
    // The final line fits one row; the line on standard error takes two.
    const std::string missing(50, 'x');
    Pane pane(dir, {"$" + missing}, kRows);
    std::vector<std::vector<std::string>> screens;
    std::vector<std::string> page;
    while (NextPause(pane, page) && screens.size() < 20) {
        screens.push_back(page);
        const std::string before = pane.Screen();
        pane.Keys("Space");
        for (int i = 0; i < 200 && pane.Screen() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(pane.ExitCode(), 4);
    std::vector<std::string> end = pane.Rows();
    while (!end.empty() && end.back().empty()) end.pop_back();
    screens.push_back(end);
    const std::vector<std::string> history = pane.History();
    const std::string message = "kova: '$" + missing + "': nothing of that name was found";
    EXPECT_EQ(history.back(), message.substr(80));
    EXPECT_EQ(screens.size(), 3u) << pane.Screen();  // a pause in the summary, one before the line
    size_t covered = 0;
    for (const std::vector<std::string>& shown : screens) {
        bool follows = false;
        for (size_t at = covered > shown.size() ? covered - shown.size() : 0;
             !follows && at <= covered && at + shown.size() <= history.size(); ++at) {
            if (std::equal(shown.begin(), shown.end(), history.begin() + static_cast<long>(at))) {
                covered = std::max(covered, at + shown.size());
                follows = true;
            }
        }
        EXPECT_TRUE(follows) << "rows scrolled away unread before:\n" << testing::PrintToString(shown);
    }
    EXPECT_EQ(covered, history.size());
}

TEST_F(HostTerminal, CtrlCEndsTheRunBySigintAndRestoresTheTerminal) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    Pane pane(dir, {"@"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    pane.Keys("C-c");
    EXPECT_EQ(pane.ExitCode(), 130);
    const std::string mode = pane.TerminalMode();
    EXPECT_NE(mode.find(" icanon"), std::string::npos) << mode;
    EXPECT_NE(mode.find(" echo "), std::string::npos) << mode;
    EXPECT_EQ(pane.Screen().find("file(s) deleted ["), std::string::npos);  // no final report
    EXPECT_EQ(dir.Names(), Names{"a"});
}

// The listing line the refusal cuts is ended before the final report,
// which then stands as it always does, after an empty line.
TEST_F(HostTerminal, AFileChangedWhileThePromptWaitsIsNotErased) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(2000, 1, 1));
    Pane pane(dir, {"@"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    dir.File("a", 20, Utc(1990, 1, 1));  // rewritten under the same name and time
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor(">>> Unknown error: file \"a\" could not be deleted [10]."));
    EXPECT_EQ(pane.ExitCode(), 10);
    const std::vector<std::string> rows = RowsFrom(pane, " - a ");
    ASSERT_GE(rows.size(), 4u) << pane.Screen();
    EXPECT_EQ(rows[0], " - a 4096 4096 (1990-01-01) [00:00:00]");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], ">>> Unknown error: file \"a\" could not be deleted [10].");
    EXPECT_EQ(rows[3], "kova: \"a\" could not be deleted: changed since it was listed");
    EXPECT_EQ(dir.Names(), (Names{"a", "b"}));
}

// A terminal in use has its cursor on the bottom row: the run neither
// pauses first nor clears what the user was looking at.
TEST_F(HostTerminal, StartedOnTheBottomRowTheRunNeitherPausesNorClears) {
    TempDir dir;
    for (const char* n : {"a", "b", "c"}) dir.File(n, 10, Utc(1990, 1, 1));
    Pane pane(dir, Pane::Bash{}, 24);
    pane.Type("seq 1000 1040; kova '!'");
    ASSERT_TRUE(pane.WaitFor(">>> 3 file(s) deleted [0]."));
    const std::string screen = pane.Screen();
    EXPECT_EQ(screen.find("- more -"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n1040\n"), std::string::npos) << screen;  // still above the report
    EXPECT_TRUE(dir.Names().empty());
}

// A group longer than the screen: the first pause after a screenful, with
// the run's first line still at the top; the page goes on below the
// prompt, which the next line replaces; q at the prompt ends the run with
// the files erased so far.
TEST_F(HostTerminal, ALongReportPausesAfterEachScreenfulAndGoesOnBelow) {
    TempDir dir;
    for (int i = 0; i < 59; ++i) dir.File(Numbered("f", 100 + i), 10, Utc(1990, 1, 1));
    Pane pane(dir, Pane::Bash{}, 24);
    pane.Type("seq 1000 1040; kova '!'");
    ASSERT_TRUE(pane.WaitFor("- more - "));
    std::vector<std::string> rows = pane.Rows();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[23], "- more -");
    EXPECT_EQ(rows[0], "");  // the run's first line, an empty one
    EXPECT_EQ(rows[1].rfind(">>> Directory ", 0), 0u) << pane.Screen();
    EXPECT_EQ(rows[22].rfind(" - f114 ", 0), 0u) << pane.Screen();
    pane.Keys("Space");
    ASSERT_TRUE(pane.WaitFor(" - f137 "));
    rows = pane.Rows();
    EXPECT_EQ(rows[23], "- more -") << pane.Screen();
    EXPECT_EQ(rows[0].rfind(" - f115 ", 0), 0u) << pane.Screen();  // no line skipped, none twice
    pane.Keys("q");
    ASSERT_TRUE(pane.WaitFor(">>> 38 file(s) deleted [0]."));  // f100 to f137, and no more
    rows = RowsFrom(pane, " - f137 ");
    ASSERT_GE(rows.size(), 3u) << pane.Screen();
    EXPECT_EQ(rows[1], "");  // the final report's empty line in place of the prompt
    pane.Type("echo rc=$?");
    ASSERT_TRUE(pane.WaitFor("rc=0"));
    EXPECT_EQ(pane.Screen().find("- more -"), std::string::npos) << pane.Screen();
    EXPECT_EQ(dir.Names().size(), 21u);
}

// The prompt for a 250-character name wraps over four rows: the answer
// clears every one of them, and the result words follow the listing line,
// itself wrapped over four rows.
TEST_F(HostTerminal, AWrappedAtPromptIsClearedWholeAndTheResultFollowsTheListingLine) {
    TempDir dir;
    const std::string name(250, 'n');
    dir.File(name, 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    Pane pane(dir, Pane::Bash{}, 24);
    pane.Type("seq 1000 1040; kova '@'");
    ASSERT_TRUE(pane.WaitFor("\" [Y/N/Esc]? "));
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    const std::vector<std::string> rows = RowsFrom(pane, " - nnn");
    ASSERT_GE(rows.size(), 6u) << pane.Screen();  // 4 of listing, b's listing, its prompt
    EXPECT_EQ(rows[0] + rows[1] + rows[2] + rows[3],
              " - " + name + " 4096 4096 (1990-01-01) [00:00:00] - deleted (4096).");
    EXPECT_EQ(rows[4], " - b 4096 8192 (1991-01-01) [00:00:00]");
    EXPECT_EQ(rows[5], ">>> Delete file \"b\" [Y/N/Esc]?");
    for (size_t r = 6; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], "") << pane.Screen();  // nothing left of a's prompt
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor(">>> 1 file(s) deleted [0]."));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"b"});
}

// Alt-] and Alt-Shift-P send what may begin a string control; with nothing
// behind them they are keys (no answer to the prompt), and the prompt
// still takes the next key.
TEST_F(HostTerminal, AltKeysThatMayBeginAStringLeaveTheAtPromptListening) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    Pane pane(dir, {"@"}, 24);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    pane.Literal("\x1b]");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.Literal("\x1bP");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.Keys("n");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor(">>> 1 file(s) deleted [0]."));
    EXPECT_EQ(pane.ExitCode(), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a"});
}

// Ctrl-Z at a prompt, then fg: the shell has used the screen meanwhile, so
// the prompt is shown again where the cursor stands, and the answer is
// taken and cleared there.
TEST_F(HostTerminal, APromptStoppedAndContinuedIsShownAgain) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    Pane pane(dir, Pane::Bash{}, 24);
    pane.Type("kova '@'");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    pane.Keys("C-z");
    ASSERT_TRUE(pane.WaitFor("Stopped"));
    pane.Type("fg");
    ASSERT_TRUE(pane.WaitFor("$ fg\nkova '@'\n>>> Delete file \"a\" [Y/N/Esc]?"));
    pane.Keys("n");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    const std::vector<std::string> rows = RowsFrom(pane, "$ fg");
    ASSERT_GE(rows.size(), 5u) << pane.Screen();
    EXPECT_EQ(rows[2], " - NOT deleted.");
    EXPECT_EQ(rows[3], " - b 4096 8192 (1991-01-01) [00:00:00]");
    EXPECT_EQ(rows[4], ">>> Delete file \"b\" [Y/N/Esc]?");
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor(">>> 0 file(s) deleted [0]."));
    EXPECT_EQ(dir.Names(), (Names{"a", "b"}));
}

// bash stops a loop only when its child ended by SIGINT, and shows 130.
TEST_F(HostTerminal, BashSeesCtrlCAs130AndStopsItsLoop) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    Pane pane(dir, Pane::Bash{}, 24);
    pane.Type("for n in 1 2 3; do kova '@'; done; echo after");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? ^C"));
    pane.Type("echo rc=$?");
    ASSERT_TRUE(pane.WaitFor("rc=130"));
    const std::vector<std::string> rows = RowsFrom(pane, "[Y/N/Esc]? ^C");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "$ echo rc=$?") << pane.Screen();  // the shell's prompt on the next row
    const std::string screen = pane.Screen();
    EXPECT_EQ(screen.find("\nafter\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("[Y/N/Esc]?"), screen.rfind("[Y/N/Esc]?")) << screen;  // asked once
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a"});
}

// A reader that takes what it wants and goes: nothing on the screen from
// kova, and the status a program ended by SIGPIPE has.
TEST_F(HostTerminal, AReaderThatLeavesEndsTheRunQuietly) {
    TempDir dir;
    for (int i = 0; i < 3000; ++i) dir.File(Numbered("f", 10000 + i), 1, Utc(1990, 1, 1));
    Pane pane(dir, Pane::Bash{}, 24);
    pane.Type("kova '!' | head -2; echo \"status=${PIPESTATUS[0]}\"");
    ASSERT_TRUE(pane.WaitFor("\nstatus="));
    const std::vector<std::string> rows = RowsFrom(pane, "$ kova '!' | head -2;");
    ASSERT_GE(rows.size(), 4u) << pane.Screen();
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2].rfind(">>> Directory ", 0), 0u) << pane.Screen();
    EXPECT_EQ(rows[3], "status=141") << pane.Screen();  // and no message before it
}

// Whether the process still runs (a zombie has ended).
bool Running(int pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST_F(HostTerminal, ATerminalThatGoesAwayEndsTheRunInsteadOfWaitingForKeys) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    Pane pane(dir, {"@"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    const int pid = pane.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Running(pid));
    pane.HangUp();
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = !Running(pid);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(dir.Names(), Names{"a"});
}

TEST_F(HostTerminal, ASecondRunInADirectoryWhereOneWaitsAtThePromptEndsAtOnce) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    Pane pane(dir, {"@"}, 25);
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    const int pid = pane.Pid();
    ASSERT_GT(pid, 0);
    const std::string busy = "kova: \"" + dir.path() + "\" is in use by another run of kova (pid " +
                             std::to_string(pid) + "); nothing was done\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"!"}, {"-n", "#1"}, {"--json", "?"}}) {
        const RunResult second = RunKova(dir.path(), args);
        EXPECT_EQ(second.exit, 13) << args[0];
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, busy);
    }
    TempDir elsewhere;
    EXPECT_EQ(RunKova(elsewhere.path(), {"-C", dir.path(), "!"}).err, busy);
    EXPECT_EQ(dir.Names(), (Names{"a", "b"}));
    // The first run goes on as if nothing had happened, and once it has
    // ended the directory is free.
    pane.Keys("y");
    ASSERT_TRUE(pane.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    pane.Keys("Escape");
    EXPECT_EQ(pane.ExitCode(), 0);
    EXPECT_EQ(dir.Names(), Names{"b"});
    EXPECT_EQ(RunKova(dir.path(), {"!"}).exit, 0);
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(HostTerminal, TheJsonReportOnTheTerminalListsEveryGroupWithoutAsking) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    Pane pane(dir, {"--json", "?"}, 25);
    ASSERT_TRUE(pane.WaitFor("\"type\":\"end\""));
    EXPECT_EQ(pane.ExitCode(), 0);
    const std::string screen = pane.Screen();
    EXPECT_NE(screen.find("{\"type\":\"file\",\"name\":\"b\",\"group\":2,"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Press return"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(">>> "), std::string::npos) << screen;  // no text report
    // The refusal of "@" says why on the terminal's standard error.
    Pane ask(dir, {"--json", "@"}, 25);
    ASSERT_TRUE(ask.WaitFor("--json writes no prompts"));
    EXPECT_EQ(ask.ExitCode(), 11);
    // Nor does the refusal of a JSON run wait at a page prompt, however
    // many rows its lines took: JSON never pages.
    Pane missing(dir, {"--json", "$missing"}, 6);
    ASSERT_TRUE(missing.WaitFor("nothing of that name was found"));
    EXPECT_EQ(missing.ExitCode(), 4);
    EXPECT_EQ(missing.Screen().find("- more -"), std::string::npos) << missing.Screen();
    EXPECT_EQ(dir.Names(), (Names{"a", "b"}));
}

}  // namespace
}  // namespace kova::hosttest
