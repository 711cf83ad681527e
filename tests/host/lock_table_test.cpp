// The reading of the system's table of BSD locks: which lines name a file
// under a BSD lock on the device asked for, and which make the table one
// that cannot be read (each file is then tested itself).
#include "platform/linux/files/lock_table.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

namespace kova::host {
namespace {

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

}  // namespace
}  // namespace kova::host
