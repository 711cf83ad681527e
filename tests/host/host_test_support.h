// Shared pieces of the host tests: temporary directories with dated files,
// a small tmpfs where the test may mount one, and runs of the built kova
// binary with its output caught.
#ifndef KOVA_TESTS_HOST_HOST_TEST_SUPPORT_H
#define KOVA_TESTS_HOST_HOST_TEST_SUPPORT_H

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace kova::hosttest {

// A fresh directory, removed with everything in it at the end. With
// tmpfsBytes > 0 a tmpfs of that size is mounted on it (with tmpfsInodes >
// 0, of that many inodes), when the process may (as root); Mounted() tells
// whether that worked.
class TempDir {
public:
    explicit TempDir(unsigned long tmpfsBytes = 0, unsigned long tmpfsInodes = 0);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    bool Mounted() const { return mounted_; }

    // A file of the given size (content 'x'), mode and modification time
    // (seconds since 1970, UTC).
    void File(const std::string& name, size_t size, time_t mtime, mode_t mode = 0644) const;
    bool Exists(const std::string& name) const;
    std::vector<std::string> Names() const;  // sorted, without . and ..

private:
    std::string path_;
    bool mounted_ = false;
};

// Seconds since 1970 of a UTC date and time.
time_t Utc(int year, int month, int day, int hour = 0, int min = 0, int sec = 0);

struct RunResult {
    int exit = -1;       // the exit code, or -1 when killed by a signal
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string out;     // standard output
    std::string err;     // standard error (the console when there is no terminal)
};

struct RunOptions {
    std::string program;              // default: the built kova
    std::string argv0 = "kova";
    bool closedPipe = false;          // standard output a pipe nobody reads
    bool pipeIgnored = false;         // started with SIGPIPE ignored
    long uid = -1;                    // run as this user (and group), once in dir; -1: as the caller
    std::string tz = "UTC";           // the time zone of the run
    std::string loader;               // started through this program (the dynamic loader), if set
    // Started through this command, its words before the program's path
    // (unshare and its options), if set.
    std::vector<std::string> through;
    // Standard output or error appended to this file (relative to dir)
    // instead of being read into the result, as ">>" would; none if empty.
    std::string appendOut, appendErr;
    unsigned long long addressSpace = 0;  // the run's RLIMIT_AS in bytes (ulimit -v), if set
};

// Runs kova in dir with the arguments, TZ (UTC by default) and LANG=C.UTF-8, no
// terminal (a session of its own) and no standard input. As another user,
// the caller must be root; dir is entered first, as a user does before
// taking its permissions away.
RunResult RunKova(const std::string& dir, const std::vector<std::string>& args,
                  const RunOptions& options = {});

// The built kova binary.
std::string KovaBinary();

// Everything left to read from fd, up to its end.
std::string ReadAll(int fd);

// For a forked child: becomes the built kova, started as "kova" with the
// arguments; ends the child with 121 if that fails.
[[noreturn]] void ExecKova(const std::vector<std::string>& args);

// What the summary says about the drive of dir, from statvfs: cluster =
// block size (at most 32 KiB), free (what an unprivileged user may use)
// and total as they are, free rounded down to whole clusters.
struct DriveFigures {
    long cluster = 0;
    long long free = 0, total = 0;
};
DriveFigures FiguresOf(const std::string& dir);

// Where the file system of dir is mounted, as stat(1) tells it.
std::string MountPointOf(const std::string& dir);

// The names of a report's file lines (" - NAME SIZE ..."), in their order.
std::vector<std::string> Listed(const std::string& report);

}  // namespace kova::hosttest

#endif
