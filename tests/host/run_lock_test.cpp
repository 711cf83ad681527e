// One run per directory: the lock on the directory's own descriptor, a
// second taker turned away with the holder's process id as /proc/locks
// shows it, and the reading of that file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "host_test_support.h"
#include "platform/linux/run/run_lock.h"

namespace kova::host {
namespace {

using hosttest::TempDir;

TEST(RunLock, ASecondTakerIsTurnedAwayAndLearnsWhoHoldsIt) {
    TempDir dir;
    const RunLock first = LockDirectory(dir.path().c_str());
    ASSERT_EQ(first.state, RunLock::State::Held);
    // flock belongs to the open file: another opening in the same process
    // meets it as another run would.
    const RunLock second = LockDirectory(dir.path().c_str());
    EXPECT_EQ(second.state, RunLock::State::Busy);
    EXPECT_EQ(second.holder, static_cast<long>(getpid()));
    // Nothing was written into the directory.
    EXPECT_TRUE(dir.Names().empty());
    // Another directory is free.
    TempDir other;
    EXPECT_EQ(LockDirectory(other.path().c_str()).state, RunLock::State::Held);
}

TEST(RunLock, ADirectoryThatCannotBeOpenedSaysWhy) {
    const RunLock missing = LockDirectory("/nonexistent/kova-lock-test");
    EXPECT_EQ(missing.state, RunLock::State::Unreadable);
    EXPECT_EQ(missing.err, ENOENT);
    TempDir dir;
    dir.File("plain", 1, 0);
    EXPECT_EQ(LockDirectory((dir / "plain").c_str()).state, RunLock::State::Unreadable);
}

TEST(RunLock, TheHolderIsReadFromTheLineOfThatDeviceAndInode) {
    const dev_t dev = makedev(0x103, 0x2d);
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 100 01:03:77 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 200 103:2d:76 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 300 103:2d:77 0 EOF\n"
        "3: -> FLOCK  ADVISORY  WRITE 400 103:2d:77 0 EOF\n";
    EXPECT_EQ(FlockHolderIn(locks, dev, 77), 300);
    EXPECT_EQ(FlockHolderIn(locks, dev, 76), 200);
    EXPECT_EQ(FlockHolderIn(locks, makedev(1, 3), 77), -1);  // a POSIX lock is no run's
    EXPECT_EQ(FlockHolderIn(locks, dev, 78), -1);
    EXPECT_EQ(FlockHolderIn("", dev, 77), -1);
    EXPECT_EQ(FlockHolderIn("garbage\n4: FLOCK ADVISORY\n", dev, 77), -1);
}

}  // namespace
}  // namespace kova::host
