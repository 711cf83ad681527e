// Erasing in the file services: the unlink of a listed file right after
// the checks that it is unchanged and that the unlink rule lets it go, and
// what that changes of the other names of the same file (see
// host_files.h).
#include "platform/linux/files/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_rules.h"
#include "platform/linux/files/unlink_rule.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

void HostFiles::EraseFile(const Text& name) {
    const Found f = Locate(name);
    if (f.error != kDosOk) {
        NotFound(name, f);
        return;
    }
    ListedEntry& e = cwd_->entries[f.index];
    if (e.own) {
        Refuse(e, kDosAccessDenied, "it is the running program");
        return;
    }
    if (!e.IsRegular()) {
        Refuse(e, kDosAccessDenied, "not a regular file");
        return;
    }
    // No unlink-if-unchanged exists: the check comes right before the
    // request, so the window is as small as it can be.
    FileIdentity now;
    uint16_t code = kDosOk;
    std::string cause;
    if (!Unchanged(e, now, code, cause)) {
        Refuse(e, code, cause);
        return;
    }
    const UnlinkVerdict verdict = UnlinkVerdictOf(FactsFor(now, e));
    if (verdict.code != kDosOk) {
        Refuse(e, verdict.code, verdict.cause);
        return;
    }
    // A signal that ends the run waits while the name goes, so that the
    // run knows whether it went; then its handler says so. Only the unlink
    // is held: a stalled report must never keep a signal out. The hold is
    // the handlers' own (no call to the kernel); faults the process itself
    // raises are never held.
    if (holdSignals_ != nullptr) holdSignals_();
    const int gone = kernel.unlinkat(cwd_->DirectoryFdOf(e), cwd_->NameOf(e), 0);
    const int err = errno;
    if (gone == 0 && onUnlinked_ != nullptr) onUnlinked_();
    if (releaseSignals_ != nullptr) releaseSignals_();
    if (gone != 0) {
        Refuse(e, DosErrorOf(err), std::strerror(err));
        return;
    }
    e.erased = true;
    if (cwd_->SharedOf(e) > 0) sharedErased_ = true;
    if (e.linked) NoteUnlinkOfLinkedName(f.index);
}

// The other names of a file whose name the run has just unlinked see their
// change time move and a link less: the run's own doing, so what was
// listed of them is now what they are. Any other change still shows.
void HostFiles::NoteUnlinkOfLinkedName(size_t gone) {
    Listing& l = *cwd_;
    const LinkedName* unlinked = l.LinkedOf(gone);
    if (unlinked == nullptr) return;
    for (const std::vector<size_t>& names : l.linkedNames) {
        if (l.linked[names.front()].id.ino != unlinked->id.ino) continue;
        for (size_t k : names) {
            LinkedName& other = l.linked[k];
            ListedEntry& e = l.entries[other.index];
            FileIdentity now;
            if (e.erased) continue;
            const int dirFd = l.DirectoryFdOf(e);
            if (dirFd < 0 || !StatName(dirFd, l.NameOf(e), now)) continue;
            if (now.dev == other.id.dev && now.ino == other.id.ino && now.size == other.id.size &&
                now.mtimeSec == other.id.mtimeSec && now.mtimeNsec == other.id.mtimeNsec &&
                now.links + 1 == other.id.links) {
                other.id = now;
                l.Relist(e, now);
            }
        }
        return;
    }
}

bool HostFiles::Erased(const Text& name) const {
    if (!cwd_ || cwd_->failure != 0) return false;
    const long i = IndexOfName(NameView(name), true);
    return i >= 0 && cwd_->entries[static_cast<size_t>(i)].erased;
}

}  // namespace kova::host
