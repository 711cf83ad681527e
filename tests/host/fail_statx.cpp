// Preloaded into a run of kova by the tree test: statx of the name
// KOVA_FAIL_STATX (a name in any directory, as the program asks it, not a
// path) fails with the errno KOVA_FAIL_STATX_ERRNO (a number), on
// whichever thread asks, every time, as a failing disk or a directory
// this user may not search would answer.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

extern "C" int statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) {
    using Statx = int (*)(int, const char*, int, unsigned, struct statx*);
    static const auto real = reinterpret_cast<Statx>(dlsym(RTLD_NEXT, "statx"));
    const char* name = getenv("KOVA_FAIL_STATX");
    const char* err = getenv("KOVA_FAIL_STATX_ERRNO");
    if (name != nullptr && err != nullptr && strcmp(path, name) == 0) {
        errno = atoi(err);
        return -1;
    }
    return real(dirFd, path, flags, mask, out);
}
