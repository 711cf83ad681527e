// One run per directory (see run_lock.h).
#include "platform/linux/run/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// Who holds the lock: /proc/locks names the process of every flock of
// the system; reading it costs one small file, and only a run that is
// turned away reads it.
long HolderOf(int fd) {
    struct stat st {};
    if (kernel.fstat(fd, &st) != 0) return -1;
    std::string text;
    if (!ReadWholeFile("/proc/locks", text)) return -1;
    return FlockHolderIn(text, st.st_dev, st.st_ino);
}

struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t mount = 0;
};

bool PlaceOf(int fd, Place& p) {
    struct statx sx {};
    if (kernel.statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_MNT_ID, &sx) != 0) return false;
    p.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    p.ino = sx.stx_ino;
    p.mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
    return true;
}

}  // namespace

AboveTest TestDirectoriesAbove() {
    AboveTest test;
    test.lock.state = RunLock::State::Held;
    int fd = kernel.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Place here;
    if (fd < 0 || !PlaceOf(fd, here)) {
        if (fd >= 0) kernel.close(fd);
        return test;
    }
    for (int level = 1;; ++level) {
        const int parent = kernel.openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        kernel.close(fd);
        fd = parent;
        Place above;
        // The root is its own parent; a parent on another mount is past
        // the mount point.
        if (fd < 0 || !PlaceOf(fd, above) || (above.dev == here.dev && above.ino == here.ino) ||
            above.mount != here.mount)
            break;
        if (kernel.flock(fd, LOCK_SH | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                test.lock.state = RunLock::State::Busy;
                test.lock.err = errno;
                test.lock.holder = HolderOf(fd);
                test.levels = level;
                break;
            }
        } else {
            kernel.flock(fd, LOCK_UN);
        }
        here = above;
    }
    if (fd >= 0) kernel.close(fd);
    return test;
}

RunLock LockDirectory(const char* path) {
    RunLock lock;
    const int fd = kernel.open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        lock.state = RunLock::State::Unreadable;
        lock.err = errno;
        return lock;
    }
    int r;
    do {
        r = kernel.flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) {
        lock.state = RunLock::State::Held;
        return lock;  // fd stays open: the lock lasts as long as the process
    }
    lock.err = errno;
    if (errno == EWOULDBLOCK) {
        lock.state = RunLock::State::Busy;
        lock.holder = HolderOf(fd);
    }
    kernel.close(fd);
    return lock;
}

// Lines such as "3: FLOCK  ADVISORY  WRITE 4711 00:2d:1234 0 EOF", the
// device in hexadecimal major:minor; a waiter's line has "->" after the
// number and holds nothing.
long FlockHolderIn(const std::string& procLocks, dev_t dev, ino_t ino) {
    std::istringstream lines(procLocks);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, access, where;
        long pid = 0;
        if (!(words >> number >> kind) || kind != "FLOCK") continue;
        if (!(words >> advisory >> access >> pid >> where)) continue;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
        if (devMajor == major(dev) && devMinor == minor(dev) && inode == ino && pid > 0) return pid;
    }
    return -1;
}

}  // namespace kova::host
