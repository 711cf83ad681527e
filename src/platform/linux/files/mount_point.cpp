// The mount point of a directory (see mount_point.h).
#include "platform/linux/files/mount_point.h"

#include <sys/sysmacros.h>

#include <cstdlib>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// A mountinfo field with its octal escapes (\040 for a blank, \134 for a
// backslash) undone.
std::string Unescaped(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Whether the mount point holds the path: equal, or a directory above it.
bool Holds(const std::string& mount, const std::string& path) {
    if (mount == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, mount.size(), mount) == 0 && (path.size() == mount.size() || path[mount.size()] == '/');
}

}  // namespace

std::string MountPointIn(std::string_view info, const std::string& path, dev_t dev) {
    std::string best, bestAnyDevice;
    size_t start = 0;
    while (start < info.size()) {
        size_t end = info.find('\n', start);
        if (end == std::string_view::npos) end = info.size();
        const std::string_view line = info.substr(start, end - start);
        start = end + 1;
        // mount ID, parent ID, major:minor, root, mount point, ...
        std::string_view fields[5];
        size_t at = 0;
        int n = 0;
        for (; n < 5 && at <= line.size(); ++n) {
            const size_t blank = line.find(' ', at);
            const size_t stop = blank == std::string_view::npos ? line.size() : blank;
            fields[n] = line.substr(at, stop - at);
            at = stop + 1;
        }
        if (n < 5) continue;
        const std::string mount = Unescaped(fields[4]);
        if (!Holds(mount, path)) continue;
        const size_t colon = fields[2].find(':');
        if (colon == std::string_view::npos) continue;
        const unsigned major = static_cast<unsigned>(std::strtoul(std::string(fields[2].substr(0, colon)).c_str(), nullptr, 10));
        const unsigned minor = static_cast<unsigned>(std::strtoul(std::string(fields[2].substr(colon + 1)).c_str(), nullptr, 10));
        if (mount.size() >= bestAnyDevice.size()) bestAnyDevice = mount;
        if (makedev(major, minor) == dev && mount.size() >= best.size()) best = mount;
    }
    return best.empty() ? bestAnyDevice : best;
}

std::string MountPointOf(const std::string& path, dev_t dev) {
    std::string info;
    if (!ReadWholeFile("/proc/self/mountinfo", info)) return {};
    return MountPointIn(info, path, dev);
}

}  // namespace kova::host
