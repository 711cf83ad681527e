// The access test of the file services, which opens nothing: whether the
// unlink rule (unlink_rule.h) lets a listed file go, asked of the file as
// statx tells it and of the current directory (see host_files.h).
#include "platform/linux/files/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_rules.h"
#include "platform/linux/files/tree_walk.h"
#include "platform/linux/files/unlink_rule.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

// Whether the effective user may write and search the current directory: 0
// or the errno of the test. A pass is kept for the run, since it holds for
// every file of the directory alike (asked for each, it was a quarter of a
// preview's system calls); should the directory's permissions change
// during the run, the unlink itself fails and the run ends with the cause.
// Below the top of a tree, each directory's answer is kept alike.
int HostFiles::DirectoryAccess(const ListedEntry& e) {
    if (cwd_->tree) {
        TreeDirectory& d = cwd_->tree->dirs[cwd_->tree->DirectoryOfEntry(cwd_->IndexOf(e))];
        if (d.access >= 0) return d.access;
        const int fd = cwd_->DirectoryFdOf(e);
        if (fd < 0) return errno;
        d.access = kernel.faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
        return d.access;
    }
    if (directoryLetsGo_) return 0;
    if (kernel.faccessat(cwd_->dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    directoryLetsGo_ = true;
    return 0;
}

// What the unlink rule asks, of a file as statx tells it and of the
// directory the listed entry lies in.
UnlinkFacts HostFiles::FactsFor(const FileIdentity& file, const ListedEntry& e) {
    UnlinkFacts facts;
    facts.fileMode = file.mode;
    facts.fileOwner = file.owner;
    facts.fileLocked = file.locked;
    facts.directoryAccess = DirectoryAccess(e);
    const FileIdentity& directory = cwd_->DirectoryOf(e);
    facts.directoryMode = directory.mode;
    facts.directoryOwner = directory.owner;
    facts.directoryAppendOnly = directory.appendOnly;
    facts.user = user_;
    facts.mayIgnoreOwnership = mayIgnoreOwnership_;
    return facts;
}

// A file that takes part is answered from the listing: its own part of the
// rule was asked when it was read. Any other name is asked again in full.
FileHandle HostFiles::OpenExisting(const Text& name) {
    const Found f = Locate(name);
    if (f.error != kDosOk) {
        NotFound(name, f);
        return kNoFile;
    }
    const ListedEntry& e = cwd_->entries[f.index];
    if (!PassesAccessTest(e)) return kNoFile;
    return OpenHandle(ToByteCount<ByteCount>(static_cast<long long>(cwd_->Counted(e))));
}

// A pass forgets any earlier refusal, which no longer explains an end; the
// program's own file passes without one, as no refusal was asked of it.
bool HostFiles::PassesAccessTest(const ListedEntry& e) {
    if (!e.IsRegular()) {
        Refuse(e, kDosAccessDenied, "not a regular file");
        return false;
    }
    UnlinkVerdict verdict;
    if (e.takesPart) {
        // A listing asks nothing of write access: where this user may not
        // erase here, only "?" has files that take part.
        if (!scope_.listingOnly) verdict = DirectoryVerdictOf(FactsFor(FileIdentity{}, e));
    } else {
        FileIdentity now;
        uint16_t code = kDosOk;
        std::string cause;
        if (!Unchanged(e, now, code, cause)) {
            Refuse(e, code, cause);
            return false;
        }
        if (e.own) return true;
        verdict = UnlinkVerdictOf(FactsFor(now, e));
    }
    if (verdict.code != kDosOk) {
        Refuse(e, verdict.code, verdict.cause);
        return false;
    }
    refusal_ = Refusal{};
    return true;
}

}  // namespace kova::host
