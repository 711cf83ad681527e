// kova as a Linux process: what it answers before it starts (--help,
// --version), how it ends when its report cannot be written (a full disk,
// a closed standard output, a reader that goes away, memory that runs out,
// a working directory removed under it), and that a run with no terminal
// at all leaves standard error empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "numbered.h"

namespace kova::hosttest {
namespace {

using tests::Numbered;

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
    EXPECT_EQ(v.out, "kova 1.3\n");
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
    for (int i = 0; i < kFiles; ++i) dir.File(Numbered("f", 10000 + i), 1, Utc(1990, 1, 1));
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

// The least address space, in whole MiB, in which kova starts at all; 0
// where it never does (a sanitizer's build reserves far more).
unsigned long long LeastAddressSpace(const TempDir& dir) {
    constexpr unsigned long long kMiB = 1 << 20;
    for (unsigned long long mib = 4; mib <= 256; ++mib) {
        RunOptions o;
        o.addressSpace = mib * kMiB;
        if (RunKova(dir.path(), {"--version"}, o).exit == 0) return mib * kMiB;
    }
    return 0;
}

// A directory whose listing needs more memory than the run may have: the
// run ends as a failure of the system, with one line and nothing erased,
// never with an abort.
TEST(HostProcess, MemoryThatRunsOutEndsWith13InOneLineAndNothingIsErased) {
    TempDir dir(64 << 20);
    const unsigned long long least = LeastAddressSpace(dir);
    if (least == 0) GTEST_SKIP() << "kova does not start under any address-space limit (a sanitizer's build?)";
    constexpr int kFiles = 60000;  // 12 MB of names
    const std::string tail(200, 'x');
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = dir / (std::to_string(i) + tail);
        close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    RunOptions o;
    o.addressSpace = least + (4 << 20);
    for (const char* mode : {"!", "#1", "?"}) {
        const RunResult r = RunKova(dir.path(), {mode}, o);
        EXPECT_EQ(r.exit, 13) << mode;
        EXPECT_EQ(r.err, "kova: memory exhausted: Cannot allocate memory\n") << mode;
    }
    EXPECT_EQ(dir.Names().size(), static_cast<size_t>(kFiles));
}

// A working directory removed while a shell stood in it still opens, as
// empty: the run says it is gone instead of reporting on it.
TEST(HostProcess, AWorkingDirectoryThatIsGoneEndsWith13) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
    RunOptions o;
    o.program = "/bin/sh";
    o.argv0 = "sh";
    for (const char* mode : {"?", "!", "#1"}) {
        const std::string script = "cd gone && rmdir ../gone && exec '" + KovaBinary() + "' '" + mode + "'";
        const RunResult r = RunKova(dir.path(), {"-c", script}, o);
        EXPECT_EQ(r.exit, 13) << mode;
        EXPECT_EQ(r.out, "") << mode;
        EXPECT_EQ(r.err, "kova: cannot list the current directory: No such file or directory\n") << mode;
        ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
    }
}

// A copy of kova that would run with more rights than its user's refuses
// to run at all: run by nobody, a set-user-ID-root copy (or one with a
// capability that overrides permissions) would erase root's files.
TEST(HostProcess, ACopyWithMoreRightsThanItsUserRefusesToRun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the copies and run them as another user";
    TempDir programs;
    ASSERT_EQ(chmod(programs.path().c_str(), 0755), 0);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // nobody may not erase here by itself
    dir.File("roots", 10, Utc(1990, 1, 1));
    struct Copy {
        const char* name;
        mode_t mode;
        const char* capability;  // for setcap, or null
    };
    const bool haveSetcap = std::system("command -v setcap >/dev/null 2>&1") == 0;
    std::vector<Copy> copies = {{"set-user-ID root", 04755, nullptr}, {"set-group-ID root", 02755, nullptr}};
    if (haveSetcap) copies.push_back({"a file capability", 0755, "cap_dac_override,cap_fowner+ep"});
    for (const Copy& c : copies) {
        const std::string path = programs / "kova";
        std::filesystem::copy_file(KovaBinary(), path, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.capability != nullptr) {
            ASSERT_EQ(std::system(("setcap " + std::string(c.capability) + " " + path).c_str()), 0) << c.name;
        }
        RunOptions o;
        o.program = path;
        o.uid = 65534;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"!"}, {"?"}, {"--help"}}) {
            const RunResult r = RunKova(dir.path(), args, o);
            EXPECT_EQ(r.exit, 13) << c.name << " " << args[0];
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_EQ(r.err, "kova: refuses to run set-user-ID, set-group-ID or with file capabilities, which "
                             "would let any user erase the files of another; nothing was done\n")
                << c.name;
        }
        EXPECT_TRUE(dir.Exists("roots")) << c.name;
    }
    if (!haveSetcap) GTEST_SKIP() << "no setcap (libcap2-bin): the copy with a file capability was not tried";
}

}  // namespace
}  // namespace kova::hosttest
