// The system's table of BSD locks, /proc/locks, as a first answer to the
// lock test (lock_test.cpp): every flock(2) lock the kernel holds is a line
// there, with the device and inode of its file, so a file the table does
// not list is held by no one, and only a file it lists needs to be opened
// and its lock tried. One reading of the table costs about as much as the
// test of a single file, and it answers for every file of a directory or a
// tree.
//
// The table is read again at a file's turn once the coarse monotonic clock
// has moved kFreshFor since the last reading, so a lock taken during the
// run is seen at the turns that follow soon after. It answers nothing (and
// each file is then tested itself, as without it) where it may not list
// every lock of the files asked about:
// - the file system is not one whose locks are all local and whose stat
//   device is the one the table names (tmpfs, ext2/3/4 and XFS are;
//   NFS, FUSE, overlayfs and btrfs subvolumes are not);
// - the process is not in the first PID namespace, or its /proc is not
//   that namespace's: the table leaves out the locks of processes its
//   /proc cannot see;
// - the table cannot be opened or read, is longer than kMostBytes (so
//   many locks that reading it would cost more than testing the files), a
//   line of a BSD lock reads as none should, or the clock cannot be read.
// The first reading after the table has not been read for a while makes
// the reader sleep until the kernel's readers of the table have passed
// (some 5 to 20 ms, whatever the table's length, measured on an idle
// machine and on a busy one, more when busy); readings within a few
// milliseconds of the last one are quick. PrepareAhead reads the table on
// a thread of its own while the run lists its tree, again every kFreshFor,
// so that the sleep passes there and the table is fresh, or quick to read
// again, at the first file's turn.
//
// A lock the table lists may have gone meanwhile, and an inode number may
// be another file's by now: a listed file is always tested itself.
#ifndef KOVA_PLATFORM_HOST_FILES_LOCK_TABLE_H
#define KOVA_PLATFORM_HOST_FILES_LOCK_TABLE_H

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kova::host {

class LockTable {
public:
    // What the table says of the files on one device.
    enum class Answer : uint8_t {
        NoneHeld,  // no file of it is under a BSD lock
        Some,      // some are: ask Lists for a file's inode
        Unknown,   // it cannot tell: test each file itself
    };

    // Makes it ready to answer for the files on device, whose directory
    // dirFd is (asked for its file system's type), the table read a first
    // time; own: the inode of the run's own directory, which the run holds
    // locked itself, a lock that is no file's. Only the first call counts.
    // A reading begun by PrepareAhead is waited for first.
    void Prepare(int dirFd, dev_t device, ino_t own);
    // As Prepare, the table read on a thread of its own until Prepare or
    // Of is called; where no thread can be made, Prepare reads it then.
    void PrepareAhead(int dirFd, dev_t device, ino_t own);
    ~LockTable();
    // The answer for the files on device, the table read again when it is
    // no longer fresh; Unknown for any other device than the one prepared.
    Answer Of(dev_t device);
    // Whether the latest reading lists a BSD lock on that inode of the
    // device asked for.
    bool Lists(ino_t ino) const;

    static constexpr int64_t kFreshFor = 2'000'000;  // nanoseconds, by the coarse clock
    static constexpr size_t kMostBytes = 128 * 1024;

    // The inodes of the BSD locks on device in the table's text, sorted;
    // false where a BSD lock's line cannot be read.
    static bool Parse(std::string_view text, dev_t device, std::vector<ino_t>& inodes);

private:
    bool Read();
    // Reads the table into text_, inodes_ and readAt_; false where it
    // cannot (Read then makes the table unusable).
    bool ReadNow();
    // PrepareAhead's thread: reads the table every kFreshFor until stopped.
    void ReadAhead();
    // Stops that thread, waits for it and takes its latest reading.
    void Settle();
    bool Fits(int dirFd, dev_t device, ino_t own);

    enum class State : uint8_t { Unasked, Usable, Unusable };
    State state_ = State::Unasked;
    dev_t device_ = 0;
    int64_t readAt_ = 0;        // the coarse clock at the latest reading, in nanoseconds
    std::vector<ino_t> inodes_;  // the latest reading's, for device_, sorted
    ino_t own_ = 0;
    std::string text_;                // the latest reading's text, its room kept for the next
    std::thread ahead_;               // PrepareAhead's readings, until Settle
    std::mutex aheadLock_;            // guards stop_ and aheadRead_
    std::condition_variable aheadStop_;
    bool stop_ = false;
    bool aheadRead_ = false;          // whether its latest reading read the table
};

}  // namespace kova::host

#endif
