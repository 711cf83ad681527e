// DOS paths on the Linux file system (see host_paths.h).
#include "platform/host/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/dos_view.h"
#include "platform/platform.h"

namespace kova::host {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The NUL test stops the walk where b is the shorter, and the last line rejects a longer b, so
// "ab" matches "AB" but neither "A" nor "ABC".
bool SameCaseless(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == '\0' || UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
    return b[i] == '\0';
}

}  // namespace

DosPath ParseDosPath(const std::string& text) {
    DosPath p;
    std::string rest = text;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (UpperCaseChar(rest[0]) != 'Z') {
            p.error = kDosInvalidDrive;
            return p;
        }
        // Dropped before the separator test, so "Z:\a" is absolute while "Z:a" stays relative.
        rest.erase(0, 2);
    }
    p.absolute = !rest.empty() && IsSeparator(rest[0]);
    std::string part;
    // "Z:\a//b\c.txt" gives directories a and b and leaf c.txt; "a/" leaves the leaf empty.
    for (char c : rest) {
        if (!IsSeparator(c)) {
            part += c;
            continue;
        }
        if (!part.empty()) p.directories.push_back(part);
        part.clear();
    }
    p.leaf = part;
    return p;
}

std::string FindCaseless(int dirFd, const std::string& name) {
    // A fresh descriptor has its own read position, and closedir can close it while dirFd stays
    // open for the caller.
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return {};
    }
    std::string found;
    // Where several names differ only in case, the first that readdir returns wins.
    while (const dirent* d = readdir(dir)) {
        if (SameCaseless(name, d->d_name)) {
            found = d->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The caller owns the descriptor returned; path.error and the leaf are not looked at here.
int OpenDirectoryOf(const DosPath& path, int cwdFd, uint16_t& error) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = path.absolute ? open("/", kFlags) : openat(cwdFd, ".", kFlags);
    if (fd < 0) {
        error = DosErrorOf(errno);
        return -1;
    }
    for (const std::string& part : path.directories) {
        // Linux allows these characters in names, so openat could otherwise open a directory
        // literally called "a*".
        if (part.find_first_of("*?") != std::string::npos) {
            close(fd);
            error = kDosPathNotFound;
            return -1;
        }
        int next = openat(fd, part.c_str(), kFlags);
        if (next < 0 && errno == ENOENT) {
            const std::string other = FindCaseless(fd, part);
            if (!other.empty()) next = openat(fd, other.c_str(), kFlags);
        }
        // Saved first because close may change errno.
        const int err = errno;
        close(fd);
        if (next < 0) {
            error = err == ENOENT || err == ENOTDIR ? static_cast<uint16_t>(kDosPathNotFound) : DosErrorOf(err);
            return -1;
        }
        fd = next;
    }
    error = kDosOk;
    return fd;
}

}  // namespace kova::host
