// Entering one directory of a tree (-r): all that is asked of the system
// between its parent's listing and its own names, the same on the main
// thread as ahead of it on a worker (tree_reader.h). It opens the
// directory from its parent's handle with O_NOFOLLOW, compares it with
// what its parent's listing said (device and inode), tests its mount,
// whether another process holds it under flock(2), reads its names in
// name order and tests this user's write and search rights in it; then
// asks statx of each name the directory says is a directory (or does not
// say what it is), for the walk to go on below. It touches nothing but the
// system and itself, so that any thread may do it.
#ifndef KOVA_PLATFORM_HOST_FILES_TREE_ENTERING_H
#define KOVA_PLATFORM_HOST_FILES_TREE_ENTERING_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hosted/files/tree_figures.h"
#include "platform/linux/files/host_listing.h"
#include "platform/linux/files/stat_workers.h"

namespace kova::host {

struct Entering : WorkerTask {
    // What it is given: the parent's handle (open until it is done), the
    // directory's name there and what the parent's listing said of it,
    // the top's mount id.
    int parentFd = -1;
    std::string name;
    FileIdentity listed;
    uint64_t topMount = 0;

    // What it found.
    enum class Outcome : uint8_t {
        Entered,   // open (fd), its names read
        KeptOut,   // why: keptOut
        Failed,    // for another cause than those kept out: err
        NoMemory,  // memory ran out on a worker: nothing is held, the main thread does it again
    };
    Outcome outcome = Outcome::NoMemory;
    uint64_t TreeFigures::*keptOut = nullptr;
    int err = 0;
    int fd = -1;  // Entered: the directory's handle, whoever takes it closes it
    FileIdentity id;
    int access = -1;             // the write-and-search test: 0 passed, else its errno
    std::string names;           // in name order, each NUL-terminated
    std::vector<uint8_t> types;  // ... and what the directory says each is (DT_ values)

    // Below it, in name order: the directories among its names, each with
    // what statx said of it; those kept out (vanished, unreadable); and
    // the name whose statx failed for another cause (its errno in
    // belowFailure), where the list stops.
    struct Below {
        std::string name;
        FileIdentity listed;
    };
    std::vector<Below> below;
    TreeFigures belowOut;
    int belowFailure = 0;
    std::string belowName;

    // Enters it (see above); on a worker, memory running out leaves it
    // NoMemory with nothing held.
    void Do() override;
};

// Enters the directory as Entering says, on any thread.
void Enter(Entering& e);

// The part of Enter after the names: what lies below, from the handle fd
// of a directory whose names and types e holds.
void FindBelow(int fd, Entering& e);

}  // namespace kova::host

#endif
