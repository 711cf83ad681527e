// The unlink rule (see unlink_rule.h).
#include "platform/linux/files/unlink_rule.h"

#include <linux/capability.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/files/dos_view.h"
#include "platform/linux/system/system_calls.h"
#include "platform/platform.h"

namespace kova::host {

namespace {

// Shared by UnlinkVerdictOf and FileRefusal, so both give the same cause for the same file.
constexpr const char* kReadOnly = "read-only (no write permission bit)";
constexpr const char* kOthersInSticky = "the directory is sticky and the file belongs to another user";
constexpr const char* kLocked = "the file is immutable or append-only";

bool OthersInSticky(const UnlinkFacts& f) {
    const bool sticky = (f.directoryMode & S_ISVTX) != 0;
    // Owning either the file or the directory is enough: in a 1777 directory of user 0, user 1000
    // is refused user 1001's file but not their own.
    return sticky && f.user != f.fileOwner && f.user != f.directoryOwner && !f.mayIgnoreOwnership;
}

}  // namespace

UnlinkVerdict UnlinkVerdictOf(const UnlinkFacts& f) {
    // Any one write bit passes, whoever it is for: 0444 is refused, 0464 is not.
    if ((f.fileMode & 0222) == 0) return {kDosAccessDenied, kReadOnly};
    UnlinkVerdict directory = DirectoryVerdictOf(f);
    if (directory.code != 0) return directory;
    if (OthersInSticky(f)) return {kDosAccessDenied, kOthersInSticky};
    if (f.fileLocked) return {kDosAccessDenied, kLocked};
    return {};
}

UnlinkVerdict DirectoryVerdictOf(const UnlinkFacts& f) {
    if (f.directoryAccess != 0) return {DosErrorOf(f.directoryAccess), std::strerror(f.directoryAccess)};
    if (f.directoryAppendOnly) return {kDosAccessDenied, "the directory is append-only"};
    return {};
}

// Must keep the file tests of UnlinkVerdictOf: after nullptr here, DirectoryVerdictOf alone
// decides.
const char* FileRefusal(const UnlinkFacts& f) {
    if ((f.fileMode & 0222) == 0) return kReadOnly;
    if (OthersInSticky(f)) return kOthersInSticky;
    if (f.fileLocked) return kLocked;
    return nullptr;
}

bool HasOwnershipOverride() {
    __user_cap_header_struct header{};
    // Version 3 fills two 32-bit words per set, hence the array; a single struct would be overrun.
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (kernel.capget(&header, data) != 0) return kernel.geteuid() == 0;
    // CAP_FOWNER is 3, so this tests word 0 with mask 8.
    return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

}  // namespace kova::host
