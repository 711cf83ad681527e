// The lock test of the file services (see host_files.h): a file another
// process holds a BSD lock on is in use (a download, a database, a log
// that is being written to), and the run keeps it out instead of erasing
// it from under that process. The system's table of locks (lock_table.h)
// says which files may be held; only those are opened and tried.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/files/host_files.h"
#include "platform/linux/files/tree_reader.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// True only when the lock is held by another: the file opened, and the
// lock refused as taken.
bool LockHeldByAnother(int dirFd, const char* name) {
    const int fd = kernel.openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = false;
    if (kernel.flock(fd, LOCK_EX | LOCK_NB) == 0)
        kernel.flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    kernel.close(fd);
    return held;
}

}  // namespace

bool HostFiles::HeldUnderLock(const Text& name) {
    // The system's table answers for most files without a call of their
    // own, and before the name is looked up.
    const std::shared_ptr<Listing> l = CurrentListing();
    if (l->failure != 0) return false;
    lockTable_.Prepare(l->dirFd, l->directory.dev, l->directory.ino);
    const LockTable::Answer table = lockTable_.Of(l->directory.dev);
    if (table == LockTable::Answer::NoneHeld) return false;
    const Found f = Locate(name);
    if (f.error != kDosOk) return false;
    ListedEntry& e = cwd_->entries[f.index];
    if (!e.takesPart) return false;
    const int dirFd = cwd_->DirectoryFdOf(e);  // in a tree, the file's own directory
    if (dirFd < 0) return false;
    FileIdentity now;
    if (table == LockTable::Answer::Some && StatName(dirFd, cwd_->NameOf(e), now) &&
        now.dev == cwd_->directory.dev && !lockTable_.Lists(now.ino))
        return false;
    if (!LockHeldByAnother(dirFd, cwd_->NameOf(e))) return false;
    e.takesPart = false;
    ++heldUnderLock_.files;
    heldUnderLock_.bytes += e.Erasable();
    return true;
}

void HostFiles::LockTestSoon() {
    // The directory about to be listed, without listing it; where it is
    // not open yet, or where the calls must stay in one thread's order (a
    // build that counts them), the table is read at the first file's turn.
    struct stat directory {};
    if (treeReaderThreads == 1 || cwd_ || cwdFd_ < 0 || kernel.fstat(cwdFd_, &directory) != 0) return;
    lockTable_.PrepareAhead(cwdFd_, directory.st_dev, directory.st_ino);
}

SharingCheck HostFiles::Sharing() { return CurrentListing()->sharing; }

int64_t HostFiles::SharedBytes() { return CurrentListing()->sharedBytes; }

std::vector<std::string> HostFiles::ErasedNames() const {
    std::vector<std::string> names;
    if (!cwd_) return names;
    for (const ListedEntry& e : cwd_->entries)
        if (e.erased) names.emplace_back(cwd_->PathOf(e));
    return names;
}

}  // namespace kova::host
