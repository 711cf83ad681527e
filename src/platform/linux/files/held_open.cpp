// Erased files still held open (see held_open.h).
#include "platform/linux/files/held_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// Finds which erased files other processes still hold open by walking the numbered entries of
// /proc, then those of each process's fd directory, and reading each descriptor's link.
// ErasedNameOfLink reduces the link text to a bare name, which is then looked up among the erased
// names. What cannot be opened or read is passed over, so the result may fall short but no error
// is reported.
constexpr std::string_view kDeleted = " (deleted)";

bool AllDigits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The names of a directory that are numbers (processes, descriptors).
std::vector<std::string> NumberedEntries(const std::string& path) {
    std::vector<std::string> found;
    const int fd = kernel.open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    DIR* dir = kernel.fdopendir(fd);
    if (dir == nullptr) {
        // fdopendir takes over the descriptor only when it succeeds, so a failure leaves it to be
        // closed here; otherwise closedir closes it.
        kernel.close(fd);
        return found;
    }
    while (const dirent* d = kernel.readdir(dir))
        if (AllDigits(d->d_name)) found.emplace_back(d->d_name);
    kernel.closedir(dir);
    return found;
}

}  // namespace

std::string ErasedNameOfLink(const std::string& link, const std::string& directory) {
    const std::string_view l(link);
    if (l.size() <= kDeleted.size() || l.substr(l.size() - kDeleted.size()) != kDeleted) return {};
    const std::string_view path = l.substr(0, l.size() - kDeleted.size());
    // The root already ends in a slash, and a second one would match no link.
    const std::string prefix = directory == "/" ? directory : directory + "/";
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) return {};
    const std::string_view name = path.substr(prefix.size());
    // A slash left over means the file lay further down: for directory "/a", "/a/b (deleted)"
    // gives "b" but "/a/c/b (deleted)" gives nothing.
    if (name.find('/') != std::string_view::npos) return {};
    return std::string(name);
}

std::vector<HeldOpen> FilesHeldOpen(const std::string& directory, const std::vector<std::string>& names,
                                    size_t most) {
    std::vector<HeldOpen> held;
    if (names.empty() || most == 0) return held;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    char selfLink[32] = {};
    const ssize_t selfLength = kernel.readlink("/proc/self", selfLink, sizeof selfLink - 1);
    const std::string self = selfLength > 0 ? std::string(selfLink, static_cast<size_t>(selfLength)) : "";
    for (const std::string& pid : NumberedEntries("/proc")) {
        // If /proc/self could not be read, self is empty and no process is skipped, since
        // AllDigits rejects empty names.
        if (pid == self) continue;
        const std::string fds = "/proc/" + pid + "/fd";
        for (const std::string& fd : NumberedEntries(fds)) {
            char buf[PATH_MAX + kDeleted.size() + 1];
            const ssize_t n = kernel.readlink((fds + "/" + fd).c_str(), buf, sizeof buf - 1);
            if (n <= 0) continue;
            const std::string name = ErasedNameOfLink(std::string(buf, static_cast<size_t>(n)), directory);
            if (name.empty() || !std::binary_search(sorted.begin(), sorted.end(), name)) continue;
            // A name held by several processes is kept once, with the first process met, so most
            // limits names and not descriptors.
            const bool known = std::any_of(held.begin(), held.end(), [&](const HeldOpen& h) { return h.name == name; });
            if (known) continue;
            held.push_back({name, static_cast<pid_t>(std::atoi(pid.c_str()))});
            if (held.size() == most) return held;
        }
    }
    return held;
}

}  // namespace kova::host
