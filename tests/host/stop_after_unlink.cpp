// Preloaded into a run of kova by the erase order test: the first name the
// run unlinks goes, and the process is killed at once, as a run that is
// stopped (a kill, a power cut) right after it erased a file would end; or,
// where KOVA_STOP_SIGNAL names another signal by its number, that signal
// is raised there, as a kill that arrives while the name goes.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>

namespace {

void Stop() {
    const char* chosen = std::getenv("KOVA_STOP_SIGNAL");
    raise(chosen != nullptr ? std::atoi(chosen) : SIGKILL);
}

}  // namespace

extern "C" int unlinkat(int dirFd, const char* path, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    const auto real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = real(dirFd, path, flags);
    Stop();
    return result;
}

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    const auto real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    const int result = real(path);
    Stop();
    return result;
}
