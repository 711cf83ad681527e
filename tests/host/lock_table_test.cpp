// The reading of the system's table of BSD locks: which lines name a file
// under a BSD lock on the device asked for, and which make the table one
// that cannot be read (each file is then tested itself).
#include "platform/linux/files/lock_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::host {
namespace {

using hosttest::TempDir;

TEST(LockTable, ReadsTheInodesOfBsdLocksOnOneDevice) {
    const dev_t device = makedev(0x103, 0x1a2);  // anonymous devices pass 0xff
    struct Case {
        const char* what;
        std::string text;
        bool readable;
        std::vector<ino_t> inodes;
    };
    const std::vector<Case> cases = {
        {"none", "", true, {}},
        {"one, and one on another device",
         "1: FLOCK  ADVISORY  WRITE 812 103:1a2:77 0 EOF\n2: FLOCK  ADVISORY  WRITE 9 103:1a3:78 0 EOF\n", true, {77}},
        {"a waiter names the same file once",
         "1: FLOCK  ADVISORY  WRITE 812 103:1a2:77 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 813 103:1a2:77 0 EOF\n", true,
         {77}},
        {"record locks, leases and no inode are passed over",
         "1: POSIX  ADVISORY  WRITE 812 103:1a2:5 0 EOF\n2: OFDLCK ADVISORY  READ  -1 103:1a2:6 0 EOF\n"
         "3: LEASE  ACTIVE    READ  4 103:1a2:7 0 EOF\n4: FLOCK  ADVISORY  WRITE 5 <none>:0 0 EOF\n",
         true, {}},
        {"sorted, without the last newline",
         "1: FLOCK  ADVISORY  READ  1 103:1a2:900 0 EOF\n2: FLOCK  ADVISORY  WRITE 2 103:1a2:18446744073709551615 0 EOF",
         true, {900, static_cast<ino_t>(18446744073709551615ull)}},
        {"a BSD lock's inode unreadable", "1: FLOCK  ADVISORY  WRITE 812 103:1a2:7x 0 EOF\n", false, {}},
        {"a BSD lock's line cut short", "1: FLOCK  ADVISORY  WRITE 103:1a2:77\n", false, {}},
        {"what names no such device is not read", "1: FLOCK  ADVISORY  WRITE 812 103:zz:77 0 EOF\n1: FLOCK\n", true,
         {}},
    };
    for (const Case& c : cases) {
        std::vector<ino_t> inodes;
        EXPECT_EQ(LockTable::Parse(c.text, device, inodes), c.readable) << c.what;
        if (c.readable) {
            EXPECT_EQ(inodes, c.inodes) << c.what;
        }
    }
}

// The table read of a real file system, its first reading made at once or
// begun ahead on a thread: a file under a lock is listed, one free is not,
// and the run's own lock is no file's. A tmpfs of its own, so that no
// other test's lock is on its device.
TEST(LockTable, ListsTheFilesHeldWhetherReadAtOnceOrAhead) {
    TempDir dir(1 << 20, 64);
    if (!dir.Mounted()) GTEST_SKIP() << "a tmpfs of its own needs root";
    const int dirFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    struct stat held {}, free {};
    const int heldFd = open((dir / "held").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    const int freeFd = open((dir / "free").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(heldFd, 0);
    ASSERT_GE(freeFd, 0);
    ASSERT_EQ(flock(heldFd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(fstat(heldFd, &held), 0);
    ASSERT_EQ(fstat(freeFd, &free), 0);
    struct Case {
        const char* what;
        bool ahead;
        ino_t own;
        LockTable::Answer answer;
    };
    const Case cases[] = {
        {"read at once", false, 0, LockTable::Answer::Some},
        {"read ahead", true, 0, LockTable::Answer::Some},
        {"read ahead, the held file the run's own", true, held.st_ino, LockTable::Answer::NoneHeld},
    };
    for (const Case& c : cases) {
        LockTable table;
        if (c.ahead) table.PrepareAhead(dirFd, held.st_dev, c.own);
        table.Prepare(dirFd, held.st_dev, c.own);
        EXPECT_EQ(table.Of(held.st_dev), c.answer) << c.what;
        EXPECT_EQ(table.Lists(held.st_ino), c.own == 0) << c.what;
        EXPECT_FALSE(table.Lists(free.st_ino)) << c.what;
        EXPECT_EQ(table.Of(held.st_dev + 1), LockTable::Answer::Unknown) << c.what;
    }
    // A table made ready ahead and never asked is let go cleanly.
    { LockTable unasked; unasked.PrepareAhead(dirFd, held.st_dev, 0); }
    close(freeFd);
    close(heldFd);
    close(dirFd);
}

}  // namespace
}  // namespace kova::host
