// Every call the Linux program makes to the kernel, for its files, the
// terminal, its output, its signals, its user and the clock, goes through
// one table, `kernel`: one named entry per call, with the function the
// program calls and the real one (the C library's own, so that a preloaded
// library that stands in for one of them still sees the call). The shipped
// program never changes the table; a test build sets an entry's function
// to one that fails as the test asks, and the program meets that failure
// where the kernel's would meet it. Only the end of the process (exit,
// _exit), which cannot fail, is called directly.
//
// Each entry answers exactly as its C library function does: on failure
// the value in `failed` (-1, a null pointer, or 0 for isatty and
// getauxval; mmap and mremap answer a null pointer, not MAP_FAILED) with
// errno saying why; readdir also answers a null pointer at the end of
// the directory, with errno left as it was.
#ifndef KOVA_PLATFORM_HOST_SYSTEM_SYSTEM_CALLS_H
#define KOVA_PLATFORM_HOST_SYSTEM_SYSTEM_CALLS_H

#include <dirent.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <linux/fiemap.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <tuple>

#include "platform/hosted/system/system_services.h"

namespace kova::host {

template <typename Signature>
struct SystemCall;

template <typename R, typename... A>
struct SystemCall<R(A...)> {
    using Function = R (*)(A...);
    const char* name;  // the C library's name of the call
    Function call;     // what the program calls: `real` unless a test build set another
    Function real;
    R failed;  // what the call answers when it fails

    R operator()(A... a) const { return call(a...); }
};

struct SystemCalls {
    // Files and directories.
    SystemCall<int(const char*, int)> open;
    SystemCall<int(int, const char*, int)> openat;
    SystemCall<int(int)> close;
    SystemCall<int(int)> dup;
    SystemCall<int(int, int)> dup2;
    SystemCall<int(int, int)> fcntl;  // commands that take no argument (F_GETFD)
    SystemCall<int(const char*, struct stat*)> stat;
    SystemCall<int(int, struct stat*)> fstat;
    SystemCall<int(int, const char*, struct stat*, int)> fstatat;
    SystemCall<int(int, const char*, int, unsigned, struct statx*)> statx;
    SystemCall<DIR*(int)> fdopendir;
    SystemCall<dirent*(DIR*)> readdir;
    SystemCall<int(DIR*)> closedir;
    SystemCall<int(int, const char*, int)> unlinkat;
    SystemCall<int(int, const char*, int, int)> faccessat;
    SystemCall<int(int, struct statvfs*)> fstatvfs;
    SystemCall<int(const char*, struct statvfs*)> statvfs;
    SystemCall<int(int, struct statfs*)> fstatfs;
    SystemCall<int(int)> syncfs;
    SystemCall<int(int, int)> flock;
    SystemCall<char*(char*, size_t)> getcwd;
    SystemCall<int(const char*)> chdir;
    SystemCall<ssize_t(const char*, char*, size_t)> readlink;
    // The process.
    SystemCall<int(int, struct rlimit*)> getrlimit;  // RLIMIT_NOFILE: how many descriptors it may hold
    SystemCall<int(int, const struct rlimit*)> setrlimit;
    SystemCall<int(pid_t, size_t, cpu_set_t*)> sched_getaffinity;  // the CPUs it may run on
    SystemCall<unsigned long(unsigned long)> getauxval;  // answers 0 with errno ENOENT when it has no such entry
    // Reading and writing, the terminal.
    SystemCall<ssize_t(int, void*, size_t)> read;
    SystemCall<ssize_t(int, const void*, size_t)> write;
    SystemCall<int(pollfd*, nfds_t, int)> poll;
    SystemCall<int(int, unsigned long, winsize*)> ioctl;  // requests that fill a winsize (TIOCGWINSZ)
    SystemCall<int(int, unsigned long, struct fiemap*)> ioctl_fiemap;  // FS_IOC_FIEMAP: a file's extents
    SystemCall<int(int)> isatty;
    SystemCall<int(int, termios*)> tcgetattr;
    SystemCall<int(int, int, const termios*)> tcsetattr;
    SystemCall<pid_t(int)> tcgetsid;
    // Memory.
    SystemCall<void*(void*, size_t, int, int, int, off_t)> mmap;
    SystemCall<void*(void*, size_t, size_t, int)> mremap;
    SystemCall<int(void*, size_t)> munmap;
    // The process: who runs it and with which powers, its session, its
    // signals, the clock. geteuid cannot fail; a test build's failure
    // answers (uid_t)-1, a user who owns nothing.
    SystemCall<uid_t()> geteuid;
    SystemCall<int(cap_user_header_t, cap_user_data_t)> capget;
    SystemCall<pid_t(pid_t)> getsid;
    SystemCall<int(int, const struct sigaction*, struct sigaction*)> sigaction;
    SystemCall<int(int, const sigset_t*, sigset_t*)> sigprocmask;
    SystemCall<int(int)> raise;
    SystemCall<time_t(time_t*)> time;
    SystemCall<int(clockid_t, struct timespec*)> clock_gettime;  // CLOCK_MONOTONIC_COARSE: how old a reading is
};

// The table the whole program calls through.
extern SystemCalls kernel;

// Every entry of the table, for whoever sets them all (a test build): the
// order is the entries' index.
inline constexpr auto kEverySystemCall = std::make_tuple(
    &SystemCalls::open, &SystemCalls::openat, &SystemCalls::close, &SystemCalls::dup, &SystemCalls::dup2,
    &SystemCalls::fcntl, &SystemCalls::stat, &SystemCalls::fstat, &SystemCalls::fstatat, &SystemCalls::statx,
    &SystemCalls::fdopendir, &SystemCalls::readdir, &SystemCalls::closedir, &SystemCalls::unlinkat,
    &SystemCalls::faccessat, &SystemCalls::fstatvfs, &SystemCalls::statvfs, &SystemCalls::fstatfs,
    &SystemCalls::syncfs, &SystemCalls::flock, &SystemCalls::getcwd, &SystemCalls::chdir, &SystemCalls::readlink,
    &SystemCalls::getrlimit, &SystemCalls::setrlimit, &SystemCalls::sched_getaffinity, &SystemCalls::getauxval, &SystemCalls::read, &SystemCalls::write, &SystemCalls::poll, &SystemCalls::ioctl,
    &SystemCalls::ioctl_fiemap, &SystemCalls::isatty, &SystemCalls::tcgetattr, &SystemCalls::tcsetattr,
    &SystemCalls::tcgetsid, &SystemCalls::mmap, &SystemCalls::mremap, &SystemCalls::munmap, &SystemCalls::geteuid,
    &SystemCalls::capget, &SystemCalls::getsid, &SystemCalls::sigaction, &SystemCalls::sigprocmask,
    &SystemCalls::raise, &SystemCalls::time, &SystemCalls::clock_gettime);
inline constexpr size_t kSystemCallCount = std::tuple_size_v<decltype(kEverySystemCall)>;
// An entry left out of the list above would never fail in a test.
static_assert(sizeof(SystemCalls) == kSystemCallCount * sizeof(SystemCall<int(int)>),
              "every entry of the table is in kEverySystemCall");

// The whole of a small file (the kernel's own under /proc) in text, read
// to its end; false, with errno set, when it cannot be opened or a read
// fails (text then holds what came before), or when it holds more than
// most bytes (errno EFBIG).
bool ReadWholeFile(const char* path, std::string& text, size_t most = SIZE_MAX);

}  // namespace kova::host

#endif
