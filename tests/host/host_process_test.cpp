// kova as a Linux process: what it answers before it starts (--help,
// --version), how it ends when its report cannot be written (a full disk,
// a closed standard output, a reader that goes away), and that a run with
// no terminal at all leaves standard error empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

using Names = std::vector<std::string>;

struct Outcome {
    int exit = -1;
    std::string err;
};

// Runs kova in dir without a terminal, with standard error caught and
// standard output set up by the child before the exec.
Outcome RunWith(const TempDir& dir, const std::vector<std::string>& args, const std::function<void()>& stdoutSetup) {
    int errPipe[2];
    if (pipe(errPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        stdoutSetup();
        signal(SIGPIPE, SIG_DFL);
        setenv("TZ", "UTC", 1);
        setenv("LANG", "C.UTF-8", 1);
        ExecKova(args);
    }
    close(errPipe[1]);
    Outcome r;
    r.err = ReadAll(errPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void OutTo(const char* path, int flags) {
    const int fd = open(path, flags);
    dup2(fd, 1);
    close(fd);
}

void ThreeOldFiles(const TempDir& dir) {
    for (const char* n : {"a", "b", "c"}) dir.File(n, 10, Utc(1990, 1, 1));
}

TEST(HostProcess, HelpAndVersionGoToStandardOutputAndNeverReachTheProgram) {
    TempDir dir;
    ThreeOldFiles(dir);
    for (const char* ask : {"--help", "-h"}) {
        const RunResult r = RunKova(dir.path(), {ask, "!"});
        EXPECT_EQ(r.exit, 0) << ask;
        EXPECT_EQ(r.err, "") << ask;
        EXPECT_EQ(r.out.rfind("Usage: kova [OPTION]... MODE [+MASK]\n", 0), 0u) << ask;
        for (const char* part : {"'@'", "'$FILE'", "'+MASK'", "kova '#500M'", "9223372036854775807", "'0x'",
                                 "powers of 1000", "'#10%'", "  0    done", "nothing was left to do", "  13   ",
                                 "  255  "})
            EXPECT_NE(r.out.find(part), std::string::npos) << ask << ": " << part;
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
    }
    const RunResult v = RunKova(dir.path(), {"--version"});
    EXPECT_EQ(v.exit, 0);
    EXPECT_EQ(v.out, "kova 1.2\n");
    EXPECT_EQ(dir.Names(), (Names{"a", "b", "c"}));
    // Anything else beginning with "-" is a bad option, with the status of
    // a bad mode.
    EXPECT_EQ(RunKova(dir.path(), {"--helpme"}).exit, 6);
    // Help that cannot be written is a failure like a report that cannot.
    const Outcome full = RunWith(dir, {"--help"}, [] { OutTo("/dev/full", O_WRONLY); });
    EXPECT_EQ(full.exit, 13);
    EXPECT_EQ(full.err, "kova: cannot write to standard output: No space left on device\n");
}

TEST(HostProcess, AReportThatCannotBeWrittenEndsWith13BeforeAnythingIsErased) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"> /dev/full", [] { OutTo("/dev/full", O_WRONLY); }, "No space left on device"},
        {">&-", [] { close(1); }, "Bad file descriptor"},
        {"opened for reading only", [] { OutTo("/dev/null", O_RDONLY); }, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"!", "#1", "%1"}) {
            TempDir dir;
            ThreeOldFiles(dir);
            const Outcome r = RunWith(dir, {mode}, c.setup);
            EXPECT_EQ(r.exit, 13) << c.what << " " << mode;
            EXPECT_EQ(r.err, "kova: cannot write the report to standard output: " + c.cause + "\n") << c.what;
            EXPECT_EQ(dir.Names(), (Names{"a", "b", "c"})) << c.what << " " << mode;
        }
    }
}

// A reader that takes the first byte and goes, as `| head -c1` does: the
// run ends at its next write, quietly and by SIGPIPE, as the shell expects
// of a program whose reader has gone (status 141), and of a large group
// only the files whose lines were written before can have gone.
TEST(HostProcess, AReaderThatGoesAwayEndsTheRunAtTheNextWrite) {
    TempDir dir;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) dir.File("f" + std::to_string(10000 + i), 1, Utc(1990, 1, 1));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        dup2(out[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {out[0], out[1], errPipe[0], errPipe[1]}) close(fd);
        setenv("LANG", "C.UTF-8", 1);
        signal(SIGPIPE, SIG_DFL);
        ExecKova({"!"});
    }
    close(out[1]);
    close(errPipe[1]);
    char first = 0;
    ASSERT_EQ(read(out[0], &first, 1), 1);
    close(out[0]);
    const std::string err = ReadAll(errPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(err, "");
    // The pipe holds 64 KiB: at some 60 bytes a line, no more than about
    // a thousand lines can have been taken before the reader went.
    EXPECT_GT(dir.Names().size(), static_cast<size_t>(kFiles - 1200));
}

// Messages name the program as it was started: a renamed copy, a path, a
// name with a control character in it (shown as "?"). The message about a
// file that could not be deleted takes a file system that refuses it, a
// read-only tmpfs, where the test may mount one.
TEST(HostProcess, MessagesBeginWithTheNameTheProgramWasStartedBy) {
    TempDir dir;
    const std::string copy = dir / "clean";
    ASSERT_EQ(system(("cp " + KovaBinary() + " " + copy).c_str()), 0);
    struct Case {
        std::string argv0, shown;
    };
    const std::vector<Case> cases = {
        {"clean", "clean"},
        {copy, "clean"},
        {"./bin/kova2", "kova2"},
        {"k\x1bv", "k?v"},
        {"", "kova"},
        {"dir/", "kova"},
    };
    TempDir refusing(1 << 20);
    if (refusing.Mounted()) {
        refusing.File("a", 10, Utc(1990, 1, 1));
        ASSERT_EQ(system(("mount -o remount,ro " + refusing.path()).c_str()), 0);
    }
    for (const Case& c : cases) {
        TempDir work;
        work.File("a", 10, Utc(1990, 1, 1));
        RunOptions o;
        o.program = copy;
        o.argv0 = c.argv0;
        o.closedPipe = true;
        o.pipeIgnored = true;
        const RunResult unwritten = RunKova(work.path(), {"!"}, o);
        EXPECT_EQ(unwritten.exit, 13);
        EXPECT_EQ(unwritten.err, c.shown + ": cannot write the report to standard output: Broken pipe\n");
        o.closedPipe = o.pipeIgnored = false;
        const RunResult badOption = RunKova(work.path(), {"--bogus"}, o);
        EXPECT_EQ(badOption.err.rfind(c.shown + ": unrecognized option '--bogus'\n", 0), 0u) << badOption.err;
        if (!refusing.Mounted()) continue;
        const RunResult refused = RunKova(refusing.path(), {"#1M"}, o);
        EXPECT_EQ(refused.exit, 9);
        EXPECT_EQ(refused.err.rfind(c.shown + ": '#1M': to have 1048576 bytes free, ", 0), 0u) << refused.err;
        EXPECT_TRUE(refused.err.ends_with("but this user can erase nothing here (Read-only file system)\n"))
            << refused.err;
    }
    if (refusing.Mounted()) system(("mount -o remount,rw " + refusing.path()).c_str());
}

TEST(HostProcess, ARedirectedReportShowsControlsInThePathAsQuestionMarks) {
    TempDir dir;
    const std::string hostile = dir / "\x1b]2;PWNED\x07\x1b[31m\x05\xc2\x9b";
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    const RunResult r = RunKova(hostile, {"!"});
    EXPECT_EQ(r.exit, 0);
    // ENQ is one "?", and so is the two-byte C1 control.
    EXPECT_NE(r.out.find("/?]2;PWNED??[31m?? uses "), std::string::npos) << r.out;
    for (char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
}

TEST(HostProcess, WithNoTerminalASuccessfulRunWritesNothingToStandardError) {
    TempDir dir;
    ThreeOldFiles(dir);
    dir.File("new", 10, Utc(2000, 1, 1));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"%1"}, {"!"}, {"#1"}, {"?"}}) {
        const RunResult r = RunKova(dir.path(), args);
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_NE(r.out.find("]."), std::string::npos) << args[0];
    }
    EXPECT_EQ(dir.Names(), Names{"new"});
    // The help screen still shows, with its empty line before it.
    const RunResult help = RunKova(dir.path(), {});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.err.rfind("\n\u2554\u2550", 0), 0u) << help.err;
    EXPECT_EQ(help.err.find('\r'), std::string::npos);  // line ends of a file
}

}  // namespace
}  // namespace kova::hosttest
