// What was listed of a file is out before the file goes. Off the terminal
// the report goes out a line per write, and a listing line is not ended
// until its file has been treated; a run stopped right after an erase must
// still have reported the file it erased, in a file and in a pipe. The
// stop is a preloaded unlink that kills the process once the name is gone.
// A signal the program handles that arrives as the name goes is taken
// only once the erase's words are out: the report says the file went.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::hosttest {
namespace {

using Names = std::vector<std::string>;

enum class ReportTo { File, Pipe };

void PrintTo(ReportTo to, std::ostream* os) { *os << (to == ReportTo::File ? "a file" : "a pipe"); }

struct Stopped {
    int signal = 0;      // what ended the run
    int exitCode = -1;   // or the code it ended with
    std::string report;  // what reached standard output
};

// Runs kova with no terminal, the report going where asked, and every
// unlink killing the process once it is done.
Stopped RunStoppedAtErase(const TempDir& dir, const std::vector<std::string>& args, ReportTo to,
                          int stopSignal = SIGKILL) {
    char fileName[] = "/tmp/kova-erase-order-XXXXXX";
    const int file = mkstemp(fileName);
    unlink(fileName);
    int pipeFds[2] = {-1, -1};
    if (to == ReportTo::Pipe && pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        dup2(to == ReportTo::Pipe ? pipeFds[1] : file, 1);
        if (to == ReportTo::Pipe) close(pipeFds[0]);
        setenv("TZ", "UTC", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LD_PRELOAD", KOVA_STOP_AFTER_UNLINK, 1);
        setenv("KOVA_STOP_SIGNAL", std::to_string(stopSignal).c_str(), 1);
        // A sanitizer build wants its run-time first; the preload comes
        // before it.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        ExecKova(args);
    }
    Stopped s;
    if (to == ReportTo::Pipe) {
        close(pipeFds[1]);
        s.report = ReadAll(pipeFds[0]);
        close(pipeFds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    s.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (to == ReportTo::File) {
        lseek(file, 0, SEEK_SET);
        s.report = ReadAll(file);
    }
    close(file);
    return s;
}

class EraseOrder : public testing::TestWithParam<ReportTo> {};

TEST_P(EraseOrder, ARunStoppedRightAfterAnEraseHasListedTheFileItErased) {
    TempDir dir;
    const long c = FiguresOf(dir.path()).cluster;
    dir.File("old.txt", 100, Utc(2001, 1, 1, 10, 0, 0));
    dir.File("new.txt", 100, Utc(2002, 1, 1, 10, 0, 0));
    const Stopped s = RunStoppedAtErase(dir, {"!"}, GetParam());
    ASSERT_EQ(s.signal, SIGKILL) << "the preload did not stop the run: " << s.report;
    EXPECT_EQ(dir.Names(), Names{"new.txt"});
    const std::string listed = "\n - old.txt " + std::to_string(c) + " " + std::to_string(c) +
                               " (2001-01-01) [10:00:00]";
    ASSERT_GE(s.report.size(), listed.size());
    EXPECT_EQ(s.report.substr(s.report.size() - listed.size()), listed) << s.report;
}

// The signals the program ends on, each as it ends the run.
struct EndingSignal {
    int signal;
    int endsBy;    // the signal that ends the process, or 0
    int exitCode;  // else its exit code
};

TEST_P(EraseOrder, ASignalAsTheNameGoesIsTakenOnceTheEraseIsReported) {
    for (const EndingSignal& e : {EndingSignal{SIGTERM, SIGTERM, -1}, EndingSignal{SIGINT, SIGINT, -1},
                                  EndingSignal{SIGHUP, 0, 255}, EndingSignal{SIGQUIT, SIGQUIT, -1}}) {
        SCOPED_TRACE(strsignal(e.signal));
        TempDir dir;
        const long c = FiguresOf(dir.path()).cluster;
        dir.File("old.txt", 100, Utc(2001, 1, 1, 10, 0, 0));
        dir.File("new.txt", 100, Utc(2002, 1, 1, 10, 0, 0));
        const Stopped s = RunStoppedAtErase(dir, {"!"}, GetParam(), e.signal);
        EXPECT_EQ(s.signal, e.endsBy) << s.report;
        if (e.endsBy == 0) {
            EXPECT_EQ(s.exitCode, e.exitCode);
        }
        EXPECT_EQ(dir.Names(), Names{"new.txt"});
        const std::string told = "\n - old.txt " + std::to_string(c) + " " + std::to_string(c) +
                                 " (2001-01-01) [10:00:00] - deleted (" + std::to_string(c) + ").\n";
        ASSERT_GE(s.report.size(), told.size()) << s.report;
        EXPECT_EQ(s.report.substr(s.report.size() - told.size()), told) << s.report;
    }
}

// In a JSON report the erased file's object is what tells of it: a signal
// right after the erase still writes it, once, after the summary.
TEST_P(EraseOrder, ASignalAsTheNameGoesStillWritesTheFilesObjectInJson) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        dir.File("old.txt", 100, Utc(2001, 1, 1, 10, 0, 0));
        dir.File("new.txt", 100, Utc(2002, 1, 1, 10, 0, 0));
        const Stopped s = RunStoppedAtErase(dir, {"--json", "!"}, GetParam(), signal);
        EXPECT_EQ(dir.Names(), Names{"new.txt"});
        const std::string object = "{\"type\":\"file\",\"name\":\"old.txt\",";
        const size_t at = s.report.find(object);
        ASSERT_NE(at, std::string::npos) << s.report;
        EXPECT_EQ(s.report.find(object, at + 1), std::string::npos) << "written twice: " << s.report;
        EXPECT_LT(s.report.find("{\"type\":\"summary\""), at) << s.report;
        const std::string line = s.report.substr(at, s.report.find('\n', at) - at);
        EXPECT_NE(line.find("\"fate\":\"deleted\""), std::string::npos) << line;
        EXPECT_EQ(s.report.back(), '\n') << s.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Report, EraseOrder, testing::Values(ReportTo::File, ReportTo::Pipe),
                         [](const auto& test) {
                             return std::string(test.param == ReportTo::File ? "File" : "Pipe");
                         });

}  // namespace
}  // namespace kova::hosttest
