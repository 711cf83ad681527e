// Paths the program names (its "$" and "&" argument, its own file) on the
// Linux file system: drive Z: is the root; "/" and "\" both separate;
// without a leading separator the path starts in the current directory.
// Directory parts are looked up exactly, then without regard to letter
// case, as a DOS program expects.
#ifndef KOVA_PLATFORM_HOST_HOST_PATHS_H
#define KOVA_PLATFORM_HOST_HOST_PATHS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kova::host {

struct DosPath {
    uint16_t error = 0;  // 15 for a drive other than Z:
    bool absolute = false;
    std::vector<std::string> directories;  // empty parts dropped
    std::string leaf;                      // after the last separator
    bool HasDirectory() const { return absolute || !directories.empty(); }
};

DosPath ParseDosPath(const std::string& text);

// Opens the directory part of path (relative ones from cwdFd) for reading;
// on failure returns -1 and sets error to the DOS code (3 when a part is
// missing or holds a wildcard).
int OpenDirectoryOf(const DosPath& path, int cwdFd, uint16_t& error);

// The name in the directory that equals name without regard to ASCII
// letter case; empty when there is none.
std::string FindCaseless(int dirFd, const std::string& name);

}  // namespace kova::host

#endif
