// Shared pieces of the host tests (see host_test_support.h).
#include "host_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kova::hosttest {

// The template is a local array because mkdtemp writes the chosen name into it. A refused mount is
// no error: mounted_ stays false and the plain directory serves instead, so a test that needs the
// tmpfs must ask Mounted().
TempDir::TempDir(unsigned long tmpfsBytes, unsigned long tmpfsInodes) {
    char tmpl[] = "/tmp/kova-host-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    if (tmpfsBytes > 0) {
        std::string opts = "size=" + std::to_string(tmpfsBytes);
        if (tmpfsInodes > 0) opts += ",nr_inodes=" + std::to_string(tmpfsInodes);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
}

// The tmpfs goes first, since a mount point cannot be removed; MNT_DETACH takes it off even while
// something in it is still open. The owner's rights are added back to the top in case a test took
// them away, and the error_code forms keep failures from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::File(const std::string& name, size_t size, time_t mtime, mode_t mode) const {
    const std::string p = *this / name;
    {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f << std::string(size, 'x');
    }
    // Set explicitly, as the mode of a newly created file is cut by the umask.
    chmod(p.c_str(), mode);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    // Comes last, after the stream has closed, because writing the content would move the
    // modification time again.
    utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool TempDir::Exists(const std::string& name) const {
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is gone still exists.
    return lstat((*this / name).c_str(), &st) == 0;
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// timegm reads the fields as UTC whatever TZ says. Years count from 1900 and months from 0:
// 2026-12-01 becomes tm_year 126, tm_mon 11, tm_mday 1.
time_t Utc(int year, int month, int day, int hour, int min, int sec) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return timegm(&tm);
}

std::string KovaBinary() { return KOVA_BINARY; }

// An interrupted read is tried again; any other error ends the loop like the end of the file, and
// what was read so far is returned.
std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) s.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    return s;
}

void ExecKova(const std::vector<std::string>& args) {
    std::vector<std::string> store = {"kova"};
    store.insert(store.end(), args.begin(), args.end());
    // These pointers lead into the strings of store, which must not change or grow between here
    // and execv.
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(KOVA_BINARY, argv.data());
    _exit(121);
}

// Output is caught in temporary files, not pipes, so the child cannot block on a full pipe while
// the parent sits in waitpid.
RunResult RunKova(const std::string& dir, const std::vector<std::string>& args, const RunOptions& options) {
    const std::string program = options.program.empty() ? KovaBinary() : options.program;
    char outName[] = "/tmp/kova-host-out-XXXXXX";
    char errName[] = "/tmp/kova-host-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    int pipeFds[2] = {-1, -1};
    if (options.closedPipe) {
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
        close(pipeFds[0]);  // nobody will ever read: every write meets a closed pipe
    }

    // The last setting that applies wins: through over loader over argv0. With through
    // {"/usr/bin/unshare", "-m"} and args {"-r", "?"} the list is /usr/bin/unshare -m PROGRAM -r
    // ?.
    std::vector<std::string> argvStore = {options.argv0};
    if (!options.loader.empty()) argvStore = {options.loader, program};
    if (!options.through.empty()) {
        argvStore = options.through;
        argvStore.push_back(program);
    }
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: console text goes to standard error
        if (chdir(dir.c_str()) != 0) _exit(120);
        if (options.uid >= 0) {
            const auto id = static_cast<uid_t>(options.uid);
            // Groups go before the user: after setuid the process no longer has the right to
            // change them.
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(122);
        }
        if (options.addressSpace != 0) {
            const rlimit limit{options.addressSpace, options.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
        }
        const int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        if (options.closedPipe) {
            dup2(pipeFds[1], 1);
        } else if (!options.appendOut.empty()) {
            // Opened after chdir and setuid, so a relative name lies in dir and a new file belongs
            // to the run's user.
            dup2(open(options.appendOut.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644), 1);
        } else {
            dup2(outFd, 1);
        }
        if (!options.appendErr.empty())
            dup2(open(options.appendErr.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644), 2);
        else
            dup2(errFd, 2);
        // An ignored signal stays ignored across execv, so both cases are set here and the
        // caller's own setting never reaches the run.
        signal(SIGPIPE, options.pipeIgnored ? SIG_IGN : SIG_DFL);
        setenv("TZ", options.tz.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        // LC_ALL would override LANG.
        unsetenv("LC_ALL");
        // execv does not search PATH, so the first word of through must be a path.
        execv(!options.through.empty() ? options.through[0].c_str()
              : options.loader.empty() ? program.c_str() : options.loader.c_str(),
              argv.data());
        _exit(121);
    }
    if (options.closedPipe) close(pipeFds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The child wrote through duplicates that share this file offset, which now stands at the end;
    // without the rewind ReadAll would return nothing.
    lseek(outFd, 0, SEEK_SET);
    lseek(errFd, 0, SEEK_SET);
    r.out = ReadAll(outFd);
    r.err = ReadAll(errFd);
    close(outFd);
    close(errFd);
    unlink(outName);
    unlink(errName);
    return r;
}

DriveFigures FiguresOf(const std::string& dir) {
    struct statvfs v {};
    statvfs(dir.c_str(), &v);
    DriveFigures f;
    const unsigned long block = v.f_frsize;
    // Only the cluster is capped; the byte counts use the full block. With blocks of 65536 and 3
    // available, cluster is 32768 and free is 196608, or 6 clusters.
    f.cluster = static_cast<long>(std::min<unsigned long>(block, 32768));
    f.total = static_cast<long long>(v.f_blocks) * static_cast<long long>(block);
    const long long free = static_cast<long long>(v.f_bavail) * static_cast<long long>(block);
    f.free = free / f.cluster * f.cluster;
    return f;
}

std::string MountPointOf(const std::string& dir) {
    const std::string command = "stat -c %m -- '" + dir + "'";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return {};
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A line counts only after a newline, so one at the very start of the report is missed. From "\n -
// a/x 0 " the name is "a/x"; a name holding a space is cut there.
std::vector<std::string> Listed(const std::string& report) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = report.find("\n - ", at)) != std::string::npos) {
        at += 4;
        names.push_back(report.substr(at, report.find(' ', at) - at));
    }
    return names;
}

}  // namespace kova::hosttest
