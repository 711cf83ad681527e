// One run of kova-faulty (see faulty_run.h).
#include "faulty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "fault_errno.h"

namespace kova::syscalltest {
namespace {

using Clock = std::chrono::steady_clock;

// Small enough to make, mount and drop in a moment; the fixture takes
// about a tenth of it.
constexpr const char* kTmpfsOptions = "size=512k,mode=0755";
// Far beyond any run of a handful of files, also under the sanitizers.
constexpr std::chrono::seconds kTimeout{10};
// The quiet on a terminal before a key is typed: by then the program
// waits for it, in its own mode. Enter, the key typed, begins no sequence
// that a key after it could join.
constexpr std::chrono::milliseconds kKeyPause{50};
// A key typed while the terminal still echoes would show in the middle of
// the report (a slow start, a pause inside the summary under load), so a
// key waits for the program's own mode; a run whose mode could not be set
// gets its key after this much quiet all the same.
constexpr std::chrono::milliseconds kCookedKeyPause{1000};

// The terminal out of line mode: the program has set its own.
bool TerminalIsRaw(int reader) {
    termios t{};
    return tcgetattr(reader, &t) == 0 && (t.c_lflag & ICANON) == 0;
}

// The directory of one run: a tmpfs mounted on a fresh directory, and
// nothing left of either once it goes.
class RunDirectory {
public:
    explicit RunDirectory(const std::string& base) {
        std::string tmpl = base + "/run-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) return;
        path_ = tmpl;
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, kTmpfsOptions) == 0;
    }
    ~RunDirectory() {
        if (path_.empty()) return;
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    const std::string& Path() const { return path_; }
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// A file nobody else sees, for standard error or a report in a file.
int AnonymousFile(const std::string& base) { return open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }

std::string ContentOf(int fd) {
    std::string s;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) return s;
        s.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::map<std::string, uint64_t> CountsIn(const std::string& path) {
    std::map<std::string, uint64_t> calls;
    std::ifstream in(path);
    std::string name;
    uint64_t n = 0;
    while (in >> name >> n) calls[name] = n;
    return calls;
}

struct Streams {
    int in = -1, out = -1, err = -1;
    int terminal = -1;  // the terminal's own side, made the controlling terminal
};

// Null-terminated pointers to the strings, made before the fork: the
// child of a process with threads may not allocate (another thread may
// have held the allocator's lock at the fork).
std::vector<char*> Pointers(const std::vector<std::string>& strings, const char* first = nullptr) {
    std::vector<char*> p;
    if (first != nullptr) p.push_back(const_cast<char*>(first));
    for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

// In the child: only calls that are safe after a fork.
[[noreturn]] void BecomeFaulty(const char* binary, const char* dir, const Streams& s, char* const* argv,
                               char* const* envp) {
    setsid();
    if (s.terminal >= 0) ioctl(s.terminal, TIOCSCTTY, 0);
    dup2(s.in, 0);
    dup2(s.out, 1);
    dup2(s.err, 2);
    if (chdir(dir) != 0) _exit(122);
    execve(binary, argv, envp);
    _exit(121);
}

std::vector<std::string> Environment(const CallFault& fault, const std::string& countsPath) {
    std::vector<std::string> env = {"TZ=UTC", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "TERM=xterm"};
    if (!fault.Empty()) env.push_back("KOVA_FAULTY_FAIL=" + fault.Plan());
    if (!countsPath.empty()) env.push_back("KOVA_FAULTY_COUNTS=" + countsPath);
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    return env;
}

// Waits for the child to end, reading what it writes to `reader` (a pipe
// or the terminal) meanwhile, and typing the keys there whenever it has
// written nothing for a moment (it waits for a key, in its own mode by
// then); kills it at the deadline.
void Await(pid_t pid, int reader, const std::string& keys, Observed& o) {
    const Clock::time_point deadline = Clock::now() + kTimeout;
    Clock::time_point typeAt = Clock::now() + kKeyPause;
    int status = 0;
    auto drain = [&](int waitMs) {
        if (reader < 0) {
            if (waitMs > 0) poll(nullptr, 0, waitMs);
            return;
        }
        pollfd p{reader, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN) != 0) {
            char buf[4096];
            const ssize_t n = read(reader, buf, sizeof buf);
            if (n <= 0) break;
            o.out.append(buf, static_cast<size_t>(n));
            typeAt = Clock::now() + kKeyPause;
            waitMs = 0;
        }
    };
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            o.timedOut = true;
            break;
        }
        if (!keys.empty() && Clock::now() >= typeAt &&
            (TerminalIsRaw(reader) || Clock::now() >= typeAt + (kCookedKeyPause - kKeyPause))) {
            ssize_t typed = write(reader, keys.data(), keys.size());
            (void)typed;
            typeAt = Clock::now() + kKeyPause;
        }
        drain(5);
    }
    drain(0);
    if (WIFEXITED(status)) o.exit = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
}

}  // namespace

std::string CallFault::Plan() const {
    return call + ":" + std::to_string(nth) + (persistent ? ":on:" : ":once:") + host::ErrnoName(err);
}

std::string CallFault::Describe() const {
    if (Empty()) return "clean run";
    return call + " call " + std::to_string(nth) + (persistent ? " and later fail" : " fails once") + " with " +
           host::ErrnoName(err);
}

Observed RunFixture(const std::string& faultyBinary, const std::string& base, const Fixture& f,
                    const CallFault& fault) {
    Observed o;
    RunDirectory dir(base);
    if (!dir.Mounted()) {
        o.failure = "cannot mount a tmpfs under " + base + " (the sweep needs root)";
        return o;
    }
    try {
        MakeFiles(dir.Path());
    } catch (const std::exception& e) {
        o.failure = e.what();
        return o;
    }
    const std::vector<std::string> args = ArgumentsIn(f, dir.Path());
    // Held as another run holds it: on the directory itself, to the end.
    const int lockFd = f.locked ? open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (lockFd >= 0) flock(lockFd, LOCK_EX);
    o.before = NamesUnder(dir.Path());
    const std::string countsPath = fault.Empty() ? dir.Path() + ".calls" : "";

    // Every descriptor of the run is made and the child forked under one
    // lock, so that no other run's child takes one of them along.
    static std::mutex forking;
    std::unique_lock<std::mutex> forkGuard(forking);
    Streams s;
    int reader = -1, fileOut = -1, master = -1;
    int pipeFds[2] = {-1, -1};
    termios modeBefore{};
    s.err = AnonymousFile(base);
    s.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (f.to == ReportTo::Terminal) {
        if (openpty(&master, &s.terminal, nullptr, nullptr, nullptr) != 0) {
            o.failure = std::string("openpty: ") + std::strerror(errno);
            return o;
        }
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(s.terminal, F_SETFD, FD_CLOEXEC);
        tcgetattr(s.terminal, &modeBefore);
        s.in = s.out = s.terminal;
        reader = master;
    } else if (f.to == ReportTo::Pipe) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            o.failure = std::string("pipe: ") + std::strerror(errno);
            return o;
        }
        s.out = pipeFds[1];
        reader = pipeFds[0];
    } else {
        fileOut = AnonymousFile(base);
        s.out = fileOut;
    }
    const std::vector<std::string> env = Environment(fault, countsPath);
    const std::vector<char*> argv = Pointers(args, "kova");
    const std::vector<char*> envp = Pointers(env);
    const pid_t pid = fork();
    if (pid == 0) BecomeFaulty(faultyBinary.c_str(), dir.Path().c_str(), s, argv.data(), envp.data());
    forkGuard.unlock();
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    Await(pid, reader, f.to == ReportTo::Terminal ? f.keys : std::string(), o);

    if (fileOut >= 0) o.out = ContentOf(fileOut);
    o.err = ContentOf(s.err);
    if (f.to == ReportTo::Terminal) {
        termios modeAfter{};
        o.terminalRestored = tcgetattr(s.terminal, &modeAfter) == 0 && SameMode(modeBefore, modeAfter);
        close(s.terminal);
        close(master);
    }
    for (int fd : {reader == master ? -1 : reader, fileOut, s.err, s.in == s.terminal ? -1 : s.in})
        if (fd >= 0) close(fd);
    // The run's directory is another each time: the report names it alike.
    for (std::string* text : {&o.out, &o.err})
        for (size_t at = text->find(dir.Path()); at != std::string::npos; at = text->find(dir.Path(), at))
            text->replace(at, dir.Path().size(), "DIR");
    o.after = NamesUnder(dir.Path());
    if (lockFd >= 0) close(lockFd);
    if (!countsPath.empty()) {
        o.calls = CountsIn(countsPath);
        std::remove(countsPath.c_str());
    }
    return o;
}

}  // namespace kova::syscalltest
