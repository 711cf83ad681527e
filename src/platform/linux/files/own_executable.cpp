// The program's own file (see own_executable.h).
#include "platform/linux/files/own_executable.h"

#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// What a path leads to, asked once; kind 0 where there is no such file.
struct Found {
    mode_t kind = 0;
    dev_t dev = 0;
    ino_t ino = 0;

    explicit Found(const std::string& path) {
        struct stat st {};
        if (path.empty() || kernel.stat(path.c_str(), &st) != 0) return;
        kind = st.st_mode & S_IFMT;
        dev = st.st_dev;
        ino = st.st_ino;
    }
    bool Is(const Found& other) const { return kind != 0 && other.kind != 0 && dev == other.dev && ino == other.ino; }
};

// Takes the file for the program's own where it is a regular file that is
// not the dynamic loader.
bool Identify(const Found& file, const Found& loader, OwnExecutable& own) {
    if (file.kind != S_IFREG || file.Is(loader)) return false;
    own.known = true;
    own.dev = file.dev;
    own.ino = file.ino;
    return true;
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
        if (kernel.stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0)
            return candidate;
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

// stat follows /proc/self/exe to the very file that runs, also when its
// name has gone; where /proc is not there, the stat fails like that of any
// missing file.
constexpr const char* kExeLink = "/proc/self/exe";

}  // namespace

OwnExecutable OwnExecutableFrom(const std::string& exeLink, const std::string& interpreter,
                                const std::string& execFn, const char* argv0, const std::string& path) {
    OwnExecutable own;
    const Found loader(interpreter);
    if (Identify(Found(exeLink), loader, own) || Identify(Found(execFn), loader, own)) return own;
    Identify(Found(Resolved(argv0, path)), Found(""), own);
    return own;
}

OwnExecutable FindOwnExecutable(const char* argv0) {
    const char* execFn = reinterpret_cast<const char*>(kernel.getauxval(AT_EXECFN));
    const char* path = std::getenv("PATH");
    return OwnExecutableFrom(kExeLink, Interpreter(), execFn != nullptr ? execFn : "", argv0,
                             path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace kova::host
