// The attribute bytes of the file services: kept in memory for the run,
// with only a change of the read-only bit reaching the disk (see
// host_files.h).
#include "platform/linux/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_rules.h"
#include "platform/linux/files/dos_view.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

uint16_t HostFiles::GetAttributes(const Text& name) {
    const Found f = Locate(name);
    lastError_ = f.error;
    return f.error == kDosOk ? cwd_->entries[f.index].attr : 0;
}

// The archive, hidden and system bits live in memory for the run; only a
// change of the read-only bit would reach the disk (the program never makes
// one), and only after the check that the file is the one listed.
void HostFiles::SetAttributes(const Text& name, uint16_t attr) {
    const Found f = Locate(name);
    lastError_ = f.error;
    if (f.error != kDosOk) return;
    ListedEntry& e = cwd_->entries[f.index];
    const uint8_t wanted = MergedAttributes(static_cast<uint8_t>(e.attr), attr);
    if (((wanted ^ e.attr) & kAttrReadOnly) != 0 && e.IsRegular() && !WriteReadOnlyBit(f.index, wanted)) return;
    e.attr = wanted;
}

// Makes the file of that index writable or read-only on the disk, once it
// proves to be the one listed; what is listed of it follows the change.
// False, with the error and the refusal recorded, when it cannot.
bool HostFiles::WriteReadOnlyBit(size_t index, uint8_t wanted) {
    ListedEntry& e = cwd_->entries[index];
    FileIdentity now;
    std::string cause;
    if (!Unchanged(e, now, lastError_, cause)) {
        Record(cwd_->PathOf(e), cause);
        return false;
    }
    const mode_t mode = (wanted & kAttrReadOnly) ? (now.mode & 07777 & ~0222) : ((now.mode & 07777) | S_IWUSR);
    const int dirFd = cwd_->DirectoryFdOf(e);
    if (dirFd < 0 || kernel.fchmodat(dirFd, cwd_->NameOf(e), mode, 0) != 0) {
        lastError_ = DosErrorOf(errno);
        Record(cwd_->PathOf(e), std::strerror(errno));
        return false;
    }
    // The change time moved with the mode: what was listed is now this.
    FileIdentity changed;
    if (StatName(dirFd, cwd_->NameOf(e), changed) && changed.dev == now.dev && changed.ino == now.ino) {
        cwd_->Relist(e, changed);
        if (LinkedName* n = cwd_->LinkedOf(index)) n->id = changed;
    }
    return true;
}

}  // namespace kova::host
