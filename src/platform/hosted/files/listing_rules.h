// The rules a user's options set on which files of the directory may take
// part in a run at all (kova(1): --min-age, --keep-newest, --exclude,
// --include-hidden, --ignore-case). A file they keep out is treated as a
// protected file is: never listed, never counted as erasable, never erased.
#ifndef KOVA_PLATFORM_HOST_FILES_LISTING_RULES_H
#define KOVA_PLATFORM_HOST_FILES_LISTING_RULES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kova::host {

struct ListingRules {
    // Files modified less than this many seconds before the run began never
    // take part; 0: no such rule.
    int64_t minAgeSeconds = 0;
    // The newest files that never take part, counted by file; where the
    // N-th and the next share a stamp, that whole group is kept too, so the
    // rule never splits a group. 0: no such rule.
    uint64_t keepNewest = 0;
    // Names matching any of these patterns (as a mask matches) never take
    // part; a pattern with a "/" matches a file's path from the top
    // directory instead (with --recursive), its "*" crossing "/".
    std::vector<std::string> excludes{};
    // Names beginning with "." take part as any other.
    bool includeHidden = false;
    // The mask and the excludes match names whatever their letters' case.
    bool ignoreCase = false;
    // An age was asked for (0 included): files modified in the future never
    // take part either, whatever the age.
    bool minAgeGiven = false;
    // --recursive: the files of every directory below take part too, as
    // one pool with the directory's own.
    bool recursive = false;
    // Directories below whose name (or, with a "/", whose path from the
    // top) matches one of these are not read.
    std::vector<std::string> excludeDirs{};
    // The directories a recursive run empties stay.
    bool keepEmptyDirs = false;
};

}  // namespace kova::host

#endif
