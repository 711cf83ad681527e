// Preloaded into a run of kova by the lock test, to change what the run
// meets of the system's locks:
// - KOVA_PROC_LOCKS set: an open of /proc/locks opens that file instead,
//   or, where it is empty, fails with EACCES, as an unreadable table would;
// - KOVA_LOCK_AFTER_UNLINK set: right after the run's first unlink, that
//   file is put under an exclusive BSD lock (of a descriptor of its own,
//   which the run's own test then finds taken) and the run waits 50 ms, as
//   if another process had locked it while the run worked.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>

namespace {

// The path to open in place of path: path itself unless it is the table.
const char* Instead(const char* path, bool& refuse) {
    const char* table = getenv("KOVA_PROC_LOCKS");
    refuse = false;
    if (table == nullptr || path == nullptr || strcmp(path, "/proc/locks") != 0) return path;
    refuse = table[0] == '\0';
    return table;
}

template <typename Open>
int OpenInstead(const char* real, const char* path, int flags, mode_t mode) {
    bool refuse = false;
    const char* name = Instead(path, refuse);
    if (refuse) {
        errno = EACCES;
        return -1;
    }
    return reinterpret_cast<Open>(dlsym(RTLD_NEXT, real))(name, flags, mode);
}

using OpenCall = int (*)(const char*, int, ...);
using OpenTwo = int (*)(const char*, int);

}  // namespace

// The mode follows the flags only where they create a file.
extern "C" int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
    va_end(rest);
    return OpenInstead<OpenCall>("open", path, flags, mode);
}
extern "C" int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
    va_end(rest);
    return OpenInstead<OpenCall>("open64", path, flags, mode);
}
extern "C" int __open_2(const char* path, int flags) {
    bool refuse = false;
    const char* name = Instead(path, refuse);
    if (refuse) return errno = EACCES, -1;
    return reinterpret_cast<OpenTwo>(dlsym(RTLD_NEXT, "__open_2"))(name, flags);
}

extern "C" int unlinkat(int dirFd, const char* path, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    static bool locked = false;
    const int result = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"))(dirFd, path, flags);
    const char* lock = getenv("KOVA_LOCK_AFTER_UNLINK");
    if (result == 0 && lock != nullptr && !locked) {
        locked = true;
        const int saved = errno;
        using OpenReal = int (*)(const char*, int, ...);
        const int fd = reinterpret_cast<OpenReal>(dlsym(RTLD_NEXT, "open"))(lock, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) flock(fd, LOCK_EX);  // held to the end of the run
        const struct timespec pause = {0, 50'000'000};
        nanosleep(&pause, nullptr);
        errno = saved;
    }
    return result;
}
