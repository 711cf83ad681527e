// The texts the program hands to a scan, read as a Linux user writes them:
// a mask, or the file argument of "$" and "&", which is a Linux path,
// relative to the current directory or absolute, with "/" its only
// separator ("\" and ":" are ordinary characters of a name). Only its last
// part may be a pattern; the directories before it are taken as written
// (links followed, letter case as given).
#ifndef KOVA_PLATFORM_HOST_FILES_HOST_PATHS_H
#define KOVA_PLATFORM_HOST_FILES_HOST_PATHS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::host {

struct ArgumentPath {
    bool hasDirectory = false;
    std::string directory;  // up to the last "/" ("/" for the root)
    std::string leaf;       // after it: a name or a pattern
};

ArgumentPath SplitArgumentPath(std::string_view text);

// The path of the current directory, of any length: getcwd(3) with no
// buffer of ours walks up the tree itself past PATH_MAX. Empty, with errno
// set, for a directory that has no path any more (removed, or out of reach
// of the root).
std::string CurrentDirectoryPath();

// Opens the directory (a relative one from cwdFd) for reading; on failure
// returns -1 and sets error to the DOS code (3 when it is missing or not a
// directory).
int OpenDirectory(const std::string& directory, int cwdFd, uint16_t& error);

// How a mask or the last part of a file argument picks names. Holding "*",
// "?" or "[", it is a pattern matched as fnmatch(3) without flags matches
// (as the shell and find -name: case-sensitive, "\" quotes the character
// after it), except that "*.*" means every name; without them it is one
// name, taken exactly as it is. Where the case is ignored, letters match
// their other case as fnmatch's FNM_CASEFOLD lets them, the one name too.
class NamePattern {
public:
    explicit NamePattern(std::string_view text, bool ignoreCase = false);
    // name is NUL-terminated.
    bool Matches(const char* name, size_t length) const;
    bool EveryName() const { return kind_ == Kind::Every; }
    const std::string& Text() const { return text_; }

private:
    enum class Kind { Every, Exact, Glob };
    Kind kind_;
    std::string text_;
    // Where the case is ignored: the pattern fnmatch is given (the one
    // name with its "\" quoted); empty otherwise.
    std::string folded_;
};

}  // namespace kova::host

#endif
