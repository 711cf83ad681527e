// The program's own file (see own_executable.h).
#include "platform/host/files/own_executable.h"

#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kova::host {
namespace {

bool Identify(const std::string& path, OwnExecutable& own) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    own.known = true;
    own.dev = st.st_dev;
    own.ino = st.st_ino;
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    return !a.empty() && !b.empty() && stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// argv[0] as a shell would have found it: a path when it holds a "/",
// else the first executable of that name along PATH.
std::string Resolved(const char* argv0, const std::string& path) {
    if (argv0 == nullptr || argv0[0] == '\0') return {};
    if (std::strchr(argv0, '/') != nullptr) return argv0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end == start ? "." : path.substr(start, end - start);
        const std::string candidate = dir + "/" + argv0;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return candidate;
        start = end + 1;
    }
    return {};
}

// The dynamic loader the program names in its PT_INTERP header.
std::string Interpreter() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string*>(data) =
                        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1;  // the first object is the program itself
        },
        &found);
    return found;
}

// /proc/self/exe where /proc is there; stat follows it to the very file
// that runs, also when its name has gone.
std::string ExeLink() {
    char buf[16];
    return readlink("/proc/self/exe", buf, sizeof buf) > 0 ? "/proc/self/exe" : "";
}

}  // namespace

OwnExecutable OwnExecutableFrom(const std::string& exeLink, const std::string& interpreter,
                                const std::string& execFn, const char* argv0, const std::string& path) {
    OwnExecutable own;
    const bool exeIsLoader = !interpreter.empty() && SameFile(exeLink, interpreter);
    if (!exeIsLoader && Identify(exeLink, own)) return own;
    const bool execFnIsLoader = !interpreter.empty() && SameFile(execFn, interpreter);
    if (!execFnIsLoader && Identify(execFn, own)) return own;
    Identify(Resolved(argv0, path), own);
    return own;
}

OwnExecutable FindOwnExecutable(const char* argv0) {
    const char* execFn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const char* path = std::getenv("PATH");
    return OwnExecutableFrom(ExeLink(), Interpreter(), execFn != nullptr ? execFn : "", argv0,
                             path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace kova::host
