// kova on a pseudo-terminal that the test itself plays: which position
// questions reach the terminal, and that a terminal that never answers
// costs one bounded wait and no more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

size_t Count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

struct PtyRun {
    int exit = -1;
    std::string screen;  // every byte kova sent to the terminal
    double seconds = 0;
};

// Runs kova with its controlling terminal and standard output on a pty;
// answer gives the reply to a position question ("" for none). Every page
// prompt is answered with a blank.
PtyRun RunOnPty(const TempDir& dir, const std::vector<std::string>& args, const std::string& answer) {
    int master = -1, slave = -1;
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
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
        std::vector<std::string> store = {"kova"};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : store) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string program = KovaBinary();
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    close(slave);
    PtyRun run;
    size_t answered = 0, pauses = 0;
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
        const size_t asked = Count(run.screen, "\x1b[?6n");
        for (; answered < asked; ++answered)
            if (!answer.empty() && write(master, answer.data(), answer.size()) < 0) break;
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
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

void TenFiles(const TempDir& dir) {
    for (int i = 0; i < 10; ++i) dir.File("f" + std::to_string(100 + i), 10, Utc(1990, 1, 1));
}

TEST(HostPty, OneQuestionAtTheStartAndThePositionFollowedFromThen) {
    TempDir dir;
    TenFiles(dir);
    // A terminal that knows the private form answers it, then the status
    // question behind it.
    const PtyRun run = RunOnPty(dir, {"!"}, "\x1b[?1;1R\x1b[0n");
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(Count(run.screen, "\x1b[?6n"), 1u);  // not one per listed file
    EXPECT_EQ(Count(run.screen, "\x1b[6n"), 0u);   // the plain form was never needed
    EXPECT_NE(run.screen.find(">>> 10 file(s) deleted [0]."), std::string::npos);
    EXPECT_EQ(Count(run.screen, "- more - "), 0u);  // the report fits a page from row 1
    EXPECT_TRUE(dir.Names().empty());
}

TEST(HostPty, ATerminalThatNeverAnswersCostsOneBoundedWait) {
    TempDir dir;
    TenFiles(dir);
    const PtyRun run = RunOnPty(dir, {"!"}, "");
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(Count(run.screen, "\x1b[?6n"), 1u);
    EXPECT_LT(run.seconds, 3.0);
    EXPECT_NE(run.screen.find(">>> 10 file(s) deleted [0]."), std::string::npos);
    // Taken to stand on the bottom row, the report pauses at once rather
    // than let a page scroll away unread, and goes on from a clear screen.
    EXPECT_EQ(Count(run.screen, "- more - "), 1u);
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace kova::hosttest
