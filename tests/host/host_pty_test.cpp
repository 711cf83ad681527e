// kova on a pseudo-terminal that the test itself plays: that the terminal
// is never asked anything and pages from where the run began, whatever its
// size; that every signal that ends the process leaves the terminal as it
// was (Ctrl-C ending it by SIGINT), and that signals inherited as ignored
// stay ignored; that a signal closes a report line left open in a file;
// and that the console's key reading, drained as the "@" prompt drains
// it, keeps nothing that came before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "numbered.h"
#include "platform/linux/host_platform.h"
#include "platform/linux/terminal/host_terminal.h"

namespace kova::hosttest {
namespace {

using tests::Numbered;

size_t Count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

struct PtyRun {
    int exit = -1;
    std::string screen;  // every byte kova sent to the terminal
};

// Runs kova with its controlling terminal and standard output on a pty of
// the given size. Every page prompt is answered with a blank.
PtyRun RunOnPty(const TempDir& dir, const std::vector<std::string>& args, int rows, int columns = 80) {
    int master = -1, slave = -1;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        setenv("TZ", "UTC", 1);
        setenv("LANG", "C.UTF-8", 1);
        ExecKova(args);
    }
    close(slave);
    PtyRun run;
    size_t pauses = 0;
    for (int idle = 0; idle < 100;) {  // until the terminal closes, or 10 s of silence
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++idle;
            continue;
        }
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // the last holder of the terminal has gone
        run.screen.append(buf, static_cast<size_t>(n));
        for (const size_t shown = Count(run.screen, "- more - "); pauses < shown; ++pauses)
            if (write(master, " ", 1) < 0) break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void Files(const TempDir& dir, int n) {
    for (int i = 0; i < n; ++i) dir.File(Numbered("f", 100 + i), 10, Utc(1990, 1, 1));
}

// The summary, its empty lines, the files and the final report: 9 lines
// and the files. The terminal is asked nothing (no position, no status),
// so nothing depends on how it answers or how late; the page is counted
// from the run's first line, so a terminal that does not say its height
// (a pty nobody sized, as under `script` without a terminal) or is one
// row high never pauses, and one that does pauses after each screenful.
TEST(HostPty, NothingIsAskedOfTheTerminalAndPagesCountFromTheRunsFirstLine) {
    struct Case {
        const char* what;
        int rows, columns, files;
        size_t pauses;
    };
    const std::vector<Case> cases = {
        {"a report shorter than the screen", 25, 80, 10, 0},
        {"a report of two pages less a line", 25, 80, 38, 1},
        {"a report of three pages", 25, 80, 60, 2},
        {"a terminal of no size", 0, 0, 40, 0},
        {"a terminal of one row", 1, 80, 40, 0},
        {"a tall terminal", 60, 200, 45, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Files(dir, c.files);
        const PtyRun run = RunOnPty(dir, {"!"}, c.rows, c.columns);
        EXPECT_EQ(run.exit, 0) << c.what;
        EXPECT_EQ(Count(run.screen, "\x1b[?6n") + Count(run.screen, "\x1b[6n") + Count(run.screen, "\x1b[5n"), 0u)
            << c.what;
        EXPECT_EQ(Count(run.screen, "- more - "), c.pauses) << c.what;
        EXPECT_EQ(Count(run.screen, "\x1b[2J"), 0u) << c.what;  // the screen is never cleared
        EXPECT_NE(run.screen.find(">>> " + std::to_string(c.files) + " file(s) deleted [0]."), std::string::npos)
            << c.what;
        EXPECT_TRUE(dir.Names().empty()) << c.what;
    }
}

// kova running on a pty held by the test; read with bounded waits only.
class PtySession {
public:
    struct Options {
        std::vector<std::string> args;
        std::vector<int> ignored;  // signals the process is started with ignored
        std::string typedAhead = {};  // waits on the terminal before the process starts
    };

    PtySession(const TempDir& dir, const Options& o) {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
        if (!o.typedAhead.empty()) Send(o.typedAhead);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
            close(master_);
            close(slave);
            const struct rlimit noCore {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);  // the faults sent below leave no core files
            for (int sig : o.ignored) signal(sig, SIG_IGN);
            if (chdir(dir.path().c_str()) != 0) _exit(120);
            setenv("TZ", "UTC", 1);
            setenv("LANG", "C.UTF-8", 1);
            ExecKova(o.args);
        }
        close(slave);
    }
    ~PtySession() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads until the screen shows the text; false after about five seconds.
    bool WaitFor(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (screen_.find(text) != std::string::npos) return true;
            ReadFor(50);
        }
        ADD_FAILURE() << "never shown: " << text << "\n" << screen_;
        return false;
    }
    void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // The terminal's mode as kova left it.
    struct termios Mode() const {
        struct termios t {};
        tcgetattr(master_, &t);
        return t;
    }
    pid_t Pid() const { return pid_; }
    // True once the process has ended, waiting up to the given time;
    // Status() then says how.
    bool Ended(int ms = 5000) {
        for (int waited = 0; !ended_; waited += 50) {
            ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
            if (ended_ || waited >= ms) break;
            ReadFor(50);
        }
        return ended_;
    }
    int Status() const { return status_; }
    // Keeps reading for a while: what kova does meanwhile shows on screen.
    void ReadFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) {  // nobody holds the terminal any more: just wait
                std::this_thread::sleep_for(std::chrono::milliseconds(left));
                return;
            }
            screen_.append(buf, static_cast<size_t>(n));
        }
    }
    const std::string& Screen() const { return screen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string screen_;
};

bool Cooked(const struct termios& t) { return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0; }

// Ctrl-C among them: a shell stops its loop only for a program that
// SIGINT ended.
TEST(HostPty, EverySignalThatEndsTheRunRestoresTheTerminalAndEndsItAsTheSignalWould) {
    const int signals[] = {SIGINT,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGRTMIN,  SIGRTMAX};
    for (int sig : signals) {
        TempDir dir;
        dir.File("a", 10, Utc(1990, 1, 1));
        PtySession pty(dir, {{"@"}, {}});
        ASSERT_TRUE(pty.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? ")) << sig;
        ASSERT_FALSE(Cooked(pty.Mode())) << sig;  // raw while the prompt waits
        kill(pty.Pid(), sig);
        ASSERT_TRUE(pty.Ended()) << sig;
        EXPECT_TRUE(WIFSIGNALED(pty.Status()) && WTERMSIG(pty.Status()) == sig) << sig << " status " << pty.Status();
        EXPECT_TRUE(Cooked(pty.Mode())) << sig;
        EXPECT_TRUE(dir.Exists("a")) << sig;
    }
}

// The signals in a process's status line of the given kind ("SigIgn",
// "SigCgt"), as a bit set.
unsigned long long SignalSet(pid_t pid, const std::string& kind) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind(kind + ":", 0) == 0) return std::stoull(line.substr(kind.size() + 1), nullptr, 16);
    return 0;
}

TEST(HostPty, SignalsInheritedAsIgnoredStayIgnored) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    const std::vector<int> ignored = {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM};
    PtySession pty(dir, {{"@"}, ignored});  // as under nohup, or in a background job
    ASSERT_TRUE(pty.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    const unsigned long long ign = SignalSet(pty.Pid(), "SigIgn"), caught = SignalSet(pty.Pid(), "SigCgt");
    for (int sig : ignored) {
        const unsigned long long bit = 1ULL << (sig - 1);
        EXPECT_TRUE(ign & bit) << sig;
        EXPECT_FALSE(caught & bit) << sig;
        kill(pty.Pid(), sig);
    }
    EXPECT_TRUE(caught & (1ULL << (SIGQUIT - 1)));  // the others are still handled
    EXPECT_FALSE(pty.Ended(200));
    pty.Send("y");
    ASSERT_TRUE(pty.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    pty.Send("\x1b");
    ASSERT_TRUE(pty.Ended());
    EXPECT_TRUE(WIFEXITED(pty.Status()) && WEXITSTATUS(pty.Status()) == 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"b"});
}

// A signal that ends a run whose report goes to a file ends the line the
// file was left in, so the file holds whole lines; a line already ended
// gets nothing more. The platform runs in a child of the test, without a
// terminal, with standard output on a file.
TEST(HostPty, ASignalEndsTheReportLineLeftOpenInAFile) {
    struct Case {
        int sig;
        const char* written;
        const char* file;
    };
    const std::vector<Case> cases = {
        {SIGINT, " - a 10 10 (1990-1-1) [0:0:0]", " - a 10 10 (1990-1-1) [0:0:0]\n"},
        {SIGHUP, " - a 10 10 (1990-1-1) [0:0:0]", " - a 10 10 (1990-1-1) [0:0:0]\n"},
        {SIGTERM, " - a 10 10 (1990-1-1) [0:0:0]", " - a 10 10 (1990-1-1) [0:0:0]\n"},
        {SIGINT, ">>> 1 file(s) deleted [0].\r\n", ">>> 1 file(s) deleted [0].\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string out = dir / "report";
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            if (chdir(dir.path().c_str()) != 0) _exit(120);
            static kova::host::HostPlatform platform(kova::host::Options{}, kova::host::OwnExecutable{});
            platform.WriteHandle(kStdOut, c.written, static_cast<uint16_t>(std::strlen(c.written)));
            platform.MoveCursor(1, 1);  // writes out what is held, as before an erase
            raise(c.sig);
            _exit(121);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (c.sig == SIGHUP) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << c.sig << " status " << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.sig << " status " << status;
        }
        std::ifstream f(out);
        std::stringstream text;
        text << f.rdbuf();
        EXPECT_EQ(text.str(), c.file) << c.sig;
    }
}

// The console's own key reading, in a child that has the pty as its
// controlling terminal: bytes sent before DiscardKeys (the "@" prompt's
// drain), sequences and strings among them, leave nothing behind, and a
// sequence begun before it cannot leave its tail as keys. The child's exit
// code is the first key read after it.
int FirstKeyAfterDrain(const std::string& before, const std::string& after) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    int ready[2], drained[2];
    if (pipe(ready) != 0 || pipe(drained) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
        close(master);
        kova::host::HostTerminal terminal;
        terminal.KeyAvailable();  // raw from here on, as at any prompt
        char c = 0;
        if (write(ready[1], "r", 1) != 1 || read(drained[0], &c, 1) != 1) _exit(120);
        terminal.DiscardKeys();
        if (write(ready[1], "d", 1) != 1) _exit(121);
        _exit(terminal.ReadKeyCode());
    }
    close(slave);
    char c = 0;
    int status = -1;
    if (read(ready[0], &c, 1) == 1) {
        if (write(master, before.data(), before.size()) < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // all of it has arrived
        if (write(drained[1], "g", 1) == 1 && read(ready[0], &c, 1) == 1 && write(master, after.data(), after.size()) >= 0) {
            for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    for (int fd : {master, ready[0], ready[1], drained[0], drained[1]}) close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostPty, ADrainLeavesNothingOfWhatCameBeforeItAndNoTailOfASequence) {
    struct Case {
        const char* what;
        std::string before, after;
    };
    const std::vector<Case> cases = {
        {"typed ahead", "yyyy", "n"},
        {"an X10 click", "\x1b[M Y*", "n"},
        {"an answerback and a title", "y\x1b]2;yes\x07\x1bP1$ry\x1b\\", "n"},
        {"a click whose coordinates come after the drain", "\x1b[M ", "Y*n"},
        {"a string whose end comes after the drain", "\x1b]0;y", "yy\x07n"},
        {"a lone Esc", "\x1b", "n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstKeyAfterDrain(c.before, c.after), 'n') << c.what;
}

// KeyAvailable answers at once, also asked again and again with nothing
// typed (a caller's loop on it would spin, never sleep); ReadKeyCode is
// the call that waits, and it takes the key once it comes.
TEST(HostPty, KeyAvailableAnswersAtOnceAndReadKeyCodeWaits) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int asked[2];
    ASSERT_EQ(pipe(asked), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
        close(master);
        kova::host::HostTerminal terminal;
        for (int i = 0; i < 3; ++i)
            if (terminal.KeyAvailable()) _exit(120);
        if (write(asked[1], "a", 1) != 1) _exit(121);
        _exit(terminal.ReadKeyCode());
    }
    close(slave);
    pollfd answered{asked[0], POLLIN, 0};
    EXPECT_EQ(poll(&answered, 1, 2000), 1) << "KeyAvailable waited for a key";
    int status = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ReadKeyCode did not wait";
    ASSERT_EQ(write(master, "k", 1), 1);
    for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 'k') << "status " << status;
    for (int fd : {master, asked[0], asked[1]}) close(fd);
}

TEST(HostPty, TheAtPromptTakesOnlyKeysPressedAfterItIsShown) {
    TempDir dir;
    dir.File("a", 10, Utc(1990, 1, 1));
    dir.File("b", 10, Utc(1991, 1, 1));
    // Typed and clicked before the program shows its first prompt: on the
    // terminal before it starts, so no scheduling can let them come later.
    PtySession pty(dir, {{"@"}, {}, "yyy\x1b[M Y*Y"});
    ASSERT_TRUE(pty.WaitFor(">>> Delete file \"a\" [Y/N/Esc]? "));
    EXPECT_FALSE(pty.Ended(300));
    EXPECT_TRUE(dir.Exists("a"));
    pty.Send("n");
    ASSERT_TRUE(pty.WaitFor(">>> Delete file \"b\" [Y/N/Esc]? "));
    pty.Send("\x1b");
    ASSERT_TRUE(pty.Ended());
    EXPECT_TRUE(WIFEXITED(pty.Status()) && WEXITSTATUS(pty.Status()) == 0);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a", "b"}));
}

// The keys at a page pause. From the first key the program reads on, the
// terminal is raw: no echo, no line editing. Only q or Q stops the run,
// never an extended key whose second code reads as one (PgDn is 0 and 'Q',
// Alt-F10 0 and 'q'), and q after every file so far was answered N ends
// with the count of none deleted. The key under test goes to a pause with
// files still to come (the second with "!", where the first key read made
// the terminal raw; the first with "@", whose prompts did), every other
// pause gets a blank and every "@" prompt an N.
TEST(HostPty, AtAPagePauseTheKeysAreUnechoedAndOnlyQStops) {
    struct Case {
        const char* what;
        const char* mode;
        int files;
        size_t pause;  // the one that gets the key
        std::string key;
        const char* report;
        size_t left;
    };
    const std::vector<Case> cases = {
        {"PgDn", "!", 60, 2, "\x1b[6~", ">>> 60 file(s) deleted [0].", 0},
        {"Alt-F10", "!", 60, 2, "\x1b[21;3~", ">>> 60 file(s) deleted [0].", 0},
        {"q after N to every file", "@", 40, 1, "q", ">>> 0 file(s) deleted [0].", 40},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Files(dir, c.files);
        PtySession pty(dir, {{c.mode}, {}});
        size_t answered = 0, pauses = 0;
        for (int i = 0; i < 200 && !pty.Ended(0); ++i) {
            pty.ReadFor(50);
            for (const size_t shown = Count(pty.Screen(), "[Y/N/Esc]? "); answered < shown; ++answered) pty.Send("n");
            for (const size_t shown = Count(pty.Screen(), "- more - "); pauses < shown;) {
                if (++pauses != c.pause) {
                    pty.Send(" ");
                    continue;
                }
                const tcflag_t mode = pty.Mode().c_lflag;
                EXPECT_EQ(mode & ECHO, 0u) << c.what;
                EXPECT_EQ(mode & ICANON, 0u) << c.what;
                pty.Send(c.key);
            }
        }
        ASSERT_TRUE(pty.Ended()) << c.what << "\n" << pty.Screen();
        pty.ReadFor(200);  // what it wrote last
        EXPECT_GE(pauses, c.pause) << c.what;
        EXPECT_TRUE(WIFEXITED(pty.Status()) && WEXITSTATUS(pty.Status()) == 0) << c.what;
        EXPECT_NE(pty.Screen().find(c.report), std::string::npos) << c.what << "\n" << pty.Screen();
        EXPECT_EQ(dir.Names().size(), c.left) << c.what;
        EXPECT_TRUE(Cooked(pty.Mode())) << c.what;
    }
}

}  // namespace
}  // namespace kova::hosttest
