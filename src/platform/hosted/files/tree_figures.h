// The figures of a recursive run's tree (--recursive): how many
// directories below the top were read, and how many were kept out unread,
// by reason.
#ifndef KOVA_PLATFORM_HOST_FILES_TREE_FIGURES_H
#define KOVA_PLATFORM_HOST_FILES_TREE_FIGURES_H

#include <cstdint>

namespace kova::host {

struct TreeFigures {
    uint64_t read = 0;        // directories below the top that were read
    uint64_t excluded = 0;    // kept out unread: --exclude-dir
    uint64_t hidden = 0;      // ... a name that begins with a dot
    uint64_t otherMount = 0;  // ... another file system or mount
    uint64_t unreadable = 0;  // ... this user may not read or search it
    uint64_t locked = 0;      // ... someone holds it under flock(2)
    uint64_t vanished = 0;    // ... gone or replaced before it was read
};

}  // namespace kova::host

#endif
