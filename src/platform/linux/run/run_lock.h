// One run per directory: a run holds an exclusive flock(2) on the
// directory it works in, taken on a descriptor of the directory itself
// (nothing is ever written into it) and held until the process ends, so
// that two runs there (an overlapping cron job) never race each other.
#ifndef KOVA_PLATFORM_HOST_RUN_RUN_LOCK_H
#define KOVA_PLATFORM_HOST_RUN_RUN_LOCK_H

#include <sys/types.h>

#include <string>

namespace kova::host {

struct RunLock {
    enum class State {
        Held,        // this run holds the lock
        Busy,        // another run holds it
        Unreadable,  // the directory cannot be opened; err says why
        Unlocked,    // the file system has no such locks (err says why); the run goes on without
    };
    State state = State::Unlocked;
    int err = 0;
    long holder = -1;  // Busy: the process that holds it, -1 when it cannot be learnt
};

// Opens the directory (the current one: ".") and takes the lock without
// waiting. The descriptor stays open, and the lock held, until the
// process ends.
RunLock LockDirectory(const char* path);

// Tests, without waiting, every directory above the current one up to its
// mount point for an exclusive flock another process holds (a recursive
// run above holds its top directory's for the whole run), with a shared
// lock let go at once, so that runs testing the same directory never turn
// each other away: Busy with
// levels set to how far up the held one is, else Held. A directory that
// cannot be opened or asked ends the test there.
struct AboveTest {
    RunLock lock;
    int levels = 0;  // Busy: 1 for the parent
};
AboveTest TestDirectoriesAbove();

// The process that holds a flock on the file of that device and inode, by
// the text of /proc/locks; -1 when none is shown there.
long FlockHolderIn(const std::string& procLocks, dev_t dev, ino_t ino);

}  // namespace kova::host

#endif
