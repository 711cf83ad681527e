// The table of the program's system calls (see system_calls.h). Calls the
// C library declares with "..." get a small function of fixed arguments
// that passes them on.
#include "platform/linux/system/system_calls.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kova::host {
namespace {

int OpenFile(const char* path, int flags) { return ::open(path, flags); }
int OpenFileAt(int dirFd, const char* path, int flags) { return ::openat(dirFd, path, flags); }
int Control(int fd, int command) { return ::fcntl(fd, command); }
int WindowSize(int fd, unsigned long request, winsize* size) { return ::ioctl(fd, request, size); }
int Extents(int fd, unsigned long request, struct fiemap* map) { return ::ioctl(fd, request, map); }
// The C library's resource type is its own; the table takes an int.
int RlimitOf(int resource, struct rlimit* limit) {
    return ::getrlimit(static_cast<__rlimit_resource_t>(resource), limit);
}
int SetRlimit(int resource, const struct rlimit* limit) {
    return ::setrlimit(static_cast<__rlimit_resource_t>(resource), limit);
}
// The mappings answer a null pointer on failure, not MAP_FAILED, which is
// no constant the table could be built from before the program starts.
void* Map(void* at, size_t size, int protection, int flags, int fd, off_t offset) {
    void* m = ::mmap(at, size, protection, flags, fd, offset);
    return m == MAP_FAILED ? nullptr : m;
}
void* Remap(void* old, size_t oldSize, size_t newSize, int flags) {
    void* m = ::mremap(old, oldSize, newSize, flags);
    return m == MAP_FAILED ? nullptr : m;
}
// The C library declares no function of its own for it.
int Capabilities(cap_user_header_t header, cap_user_data_t data) {
    return static_cast<int>(::syscall(SYS_capget, header, data));
}

template <typename R, typename... A>
constexpr SystemCall<R(A...)> Entry(const char* name, R (*real)(A...), R failed) {
    return SystemCall<R(A...)>{name, real, real, failed};
}

}  // namespace

// Built before the program starts, so that a test build may change it
// from its own start-up code.
constinit SystemCalls kernel = {
    Entry("open", &OpenFile, -1),
    Entry("openat", &OpenFileAt, -1),
    Entry("close", &::close, -1),
    Entry("dup", &::dup, -1),
    Entry("dup2", &::dup2, -1),
    Entry("fcntl", &Control, -1),
    Entry("stat", &::stat, -1),
    Entry("fstat", &::fstat, -1),
    Entry("fstatat", &::fstatat, -1),
    Entry("statx", &::statx, -1),
    Entry<DIR*>("fdopendir", &::fdopendir, nullptr),
    Entry<dirent*>("readdir", &::readdir, nullptr),
    Entry("closedir", &::closedir, -1),
    Entry("unlinkat", &::unlinkat, -1),
    Entry("faccessat", &::faccessat, -1),
    Entry("fstatvfs", &::fstatvfs, -1),
    Entry("statvfs", &::statvfs, -1),
    Entry("fstatfs", &::fstatfs, -1),
    Entry("syncfs", &::syncfs, -1),
    Entry("flock", &::flock, -1),
    Entry<char*>("getcwd", &::getcwd, nullptr),
    Entry("chdir", &::chdir, -1),
    Entry<ssize_t>("readlink", &::readlink, -1),
    Entry("getrlimit", &RlimitOf, -1),
    Entry("setrlimit", &SetRlimit, -1),
    Entry("sched_getaffinity", &::sched_getaffinity, -1),
    Entry<unsigned long>("getauxval", &::getauxval, 0),
    Entry<ssize_t>("read", &::read, -1),
    Entry<ssize_t>("write", &::write, -1),
    Entry("poll", &::poll, -1),
    Entry("ioctl", &WindowSize, -1),
    Entry("ioctl_fiemap", &Extents, -1),
    Entry("isatty", &::isatty, 0),
    Entry("tcgetattr", &::tcgetattr, -1),
    Entry("tcsetattr", &::tcsetattr, -1),
    Entry<pid_t>("tcgetsid", &::tcgetsid, -1),
    Entry<void*>("mmap", &Map, nullptr),
    Entry<void*>("mremap", &Remap, nullptr),
    Entry("munmap", &::munmap, -1),
    Entry("geteuid", &::geteuid, static_cast<uid_t>(-1)),
    Entry("capget", &Capabilities, -1),
    Entry<pid_t>("getsid", &::getsid, -1),
    Entry("sigaction", &::sigaction, -1),
    Entry("sigprocmask", &::sigprocmask, -1),
    Entry("raise", &::raise, -1),
    Entry("time", &::time, static_cast<time_t>(-1)),
    Entry("clock_gettime", &::clock_gettime, -1),
};

bool WriteFully(int fd, const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = kernel.write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An output left non-blocking by whoever opened it: wait until
            // it takes more, unless even that fails.
            pollfd p{fd, POLLOUT, 0};
            if (kernel.poll(&p, 1, -1) < 0 && errno != EINTR) return false;
        } else {
            if (n == 0) errno = EIO;
            return false;
        }
    }
    return true;
}

bool ReadWholeFile(const char* path, std::string& text, size_t most) {
    text.clear();
    const int fd = kernel.open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[16384];
    ssize_t n = 0;
    do {
        n = kernel.read(fd, buf, sizeof buf);
        if (n > 0) text.append(buf, static_cast<size_t>(n));
        if (text.size() > most) errno = EFBIG;
    } while ((n > 0 && text.size() <= most) || (n < 0 && errno == EINTR));
    const int err = errno;
    kernel.close(fd);
    errno = err;
    return n == 0;
}

}  // namespace kova::host
