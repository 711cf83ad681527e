// The system's table of BSD locks (see lock_table.h).
#include "platform/linux/files/lock_table.h"

#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <system_error>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// The statfs types (linux/magic.h) whose locks are all the kernel's own
// and whose stat device is their superblock's, the one the table names.
constexpr int64_t kTmpfs = 0x01021994;
constexpr int64_t kExt = 0xEF53;  // ext2, ext3 and ext4
constexpr int64_t kXfs = 0x58465342;

// What /proc/self/ns/pid reads as in the first PID namespace, whose
// inode the kernel fixes (PROC_PID_INIT_INO). Read through /proc/self, it
// also proves that this /proc is that namespace's: another one's /proc
// has no "self" for a process of the first.
constexpr std::string_view kFirstPidNamespace = "pid:[4026531836]";

bool FileSystemFits(int dirFd) {
    struct statfs fs {};
    if (kernel.fstatfs(dirFd, &fs) != 0) return false;
    const auto type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
    return type == kTmpfs || type == kExt || type == kXfs;
}

bool InFirstPidNamespace() {
    char link[64];
    const ssize_t n = kernel.readlink("/proc/self/ns/pid", link, sizeof link);
    return n > 0 && std::string_view(link, static_cast<size_t>(n)) == kFirstPidNamespace;
}

// The coarse monotonic clock in nanoseconds; false when it cannot be read.
bool CoarseNow(int64_t& now) {
    struct timespec t {};
    if (kernel.clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return false;
    now = static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    return true;
}

// The next word of line from at, spaces before it skipped; empty at the end.
std::string_view Word(std::string_view line, size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    return line.substr(start, at - start);
}

template <typename T>
bool Number(std::string_view text, int base, T& value) {
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return err == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "MAJ:MIN:INODE", the first two in hex; false for anything else.
bool FileOf(std::string_view word, dev_t& device, ino_t& ino) {
    const size_t first = word.find(':');
    const size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    unsigned major = 0, minor = 0;
    uint64_t inode = 0;
    if (!Number(word.substr(0, first), 16, major) || !Number(word.substr(first + 1, second - first - 1), 16, minor) ||
        !Number(word.substr(second + 1), 10, inode))
        return false;
    device = makedev(major, minor);
    ino = static_cast<ino_t>(inode);
    return true;
}

}  // namespace

// A line is "ID: [-> ]TYPE KIND ACCESS PID MAJ:MIN:INODE START END"; "->"
// marks a request waiting for the lock above it, which names the same
// file. A lock on no inode names "<none>:0" and is no file's. Only the
// lines that name the device (" MAJ:MIN:", found by memmem: a busy
// system's table is long, and read every few milliseconds) are read word
// by word.
bool LockTable::Parse(std::string_view text, dev_t device, std::vector<ino_t>& inodes) {
    inodes.clear();
    char mark[32];
    const int length = std::snprintf(mark, sizeof mark, " %02x:%02x:", major(device), minor(device));
    size_t start = 0;
    while (start < text.size()) {
        const void* hit = memmem(text.data() + start, text.size() - start, mark, static_cast<size_t>(length));
        if (hit == nullptr) break;
        const auto at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        const size_t from = text.rfind('\n', at);
        const size_t lineStart = from == std::string_view::npos ? 0 : from + 1;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(lineStart, end - lineStart);
        start = end + 1;
        size_t word = 0;
        Word(line, word);  // its number
        std::string_view type = Word(line, word);
        if (type == "->") type = Word(line, word);
        if (type != "FLOCK") continue;
        Word(line, word);  // ADVISORY
        Word(line, word);  // READ or WRITE
        Word(line, word);  // the pid
        dev_t dev = 0;
        ino_t ino = 0;
        if (!FileOf(Word(line, word), dev, ino)) return false;
        if (dev == device) inodes.push_back(ino);
    }
    std::sort(inodes.begin(), inodes.end());
    inodes.erase(std::unique(inodes.begin(), inodes.end()), inodes.end());
    return true;
}

bool LockTable::ReadNow() {
    int64_t now = 0;
    if (!CoarseNow(now) || !ReadWholeFile("/proc/locks", text_, kMostBytes) || !Parse(text_, device_, inodes_))
        return false;
    const auto own = std::lower_bound(inodes_.begin(), inodes_.end(), own_);
    if (own != inodes_.end() && *own == own_) inodes_.erase(own);
    readAt_ = now;
    return true;
}

bool LockTable::Read() {
    if (ReadNow()) return true;
    state_ = State::Unusable;  // for the rest of the run: each file is tested itself
    inodes_.clear();
    return false;
}

void LockTable::ReadAhead() {
    // Read at least once: a stop asked before the first reading still
    // finds one to take.
    std::unique_lock<std::mutex> hold(aheadLock_);
    do {
        hold.unlock();
        bool read = false;
        try {
            read = ReadNow();  // text_, inodes_ and readAt_ are this thread's until Settle
        } catch (const std::bad_alloc&) {
            // Only the main thread ends the run when memory runs out: here
            // the table is given up, and each file is tested itself.
        }
        hold.lock();
        aheadRead_ = read;
        if (!read) return;
        aheadStop_.wait_for(hold, std::chrono::nanoseconds(kFreshFor), [this] { return stop_; });
    } while (!stop_);
}

void LockTable::Settle() {
    if (!ahead_.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(aheadLock_);
        stop_ = true;
    }
    aheadStop_.notify_one();
    ahead_.join();
    if (!aheadRead_) {
        state_ = State::Unusable;
        inodes_.clear();
    }
}

bool LockTable::Fits(int dirFd, dev_t device, ino_t own) {
    device_ = device;
    own_ = own;
    state_ = FileSystemFits(dirFd) && InFirstPidNamespace() ? State::Usable : State::Unusable;
    return state_ == State::Usable;
}

void LockTable::Prepare(int dirFd, dev_t device, ino_t own) {
    Settle();
    if (state_ != State::Unasked) return;
    if (Fits(dirFd, device, own)) Read();
}

void LockTable::PrepareAhead(int dirFd, dev_t device, ino_t own) {
    if (state_ != State::Unasked || !Fits(dirFd, device, own)) return;
    try {
        ahead_ = std::thread([this] { ReadAhead(); });
    } catch (const std::system_error&) {
        state_ = State::Unasked;  // no thread: Prepare reads it at the first file's turn
    }
}

LockTable::~LockTable() { Settle(); }

LockTable::Answer LockTable::Of(dev_t device) {
    Settle();
    if (state_ != State::Usable || device != device_) return Answer::Unknown;
    int64_t now = 0;
    if (!CoarseNow(now)) {
        state_ = State::Unusable;
        return Answer::Unknown;
    }
    if (now - readAt_ >= kFreshFor && !Read()) return Answer::Unknown;
    return inodes_.empty() ? Answer::NoneHeld : Answer::Some;
}

bool LockTable::Lists(ino_t ino) const { return std::binary_search(inodes_.begin(), inodes_.end(), ino); }

}  // namespace kova::host
