// The unlink rule (see unlink_rule.h).
#include "platform/host/unlink_rule.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/dos_view.h"
#include "platform/platform.h"

namespace kova::host {

// The checks run in order and the first that refuses gives both code and reason, so a read-only
// file in an inaccessible directory is reported as read-only.
UnlinkVerdict UnlinkVerdictOf(const UnlinkFacts& f) {
    // A write bit of any class is enough: 0464 leaves 0020 and passes, 0444 leaves 0.
    if ((f.fileMode & 0222) == 0) return {kDosAccessDenied, "read-only (no write permission bit)"};
    if (f.directoryAccess != 0) return {DosErrorOf(f.directoryAccess), std::strerror(f.directoryAccess)};
    if (f.directoryAppendOnly) return {kDosAccessDenied, "the directory is append-only"};
    const bool sticky = (f.directoryMode & S_ISVTX) != 0;
    if (sticky && f.user != f.fileOwner && f.user != f.directoryOwner && !f.mayIgnoreOwnership)
        return {kDosAccessDenied, "the directory is sticky and the file belongs to another user"};
    if (f.fileLocked) return {kDosAccessDenied, "the file is immutable or append-only"};
    return {};
}

bool HasOwnershipOverride() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    // The version 3 call fills two 32-bit words; a single element would be overrun.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    // Only the effective set counts, not the permitted one. CAP_FOWNER is 3, so this tests word 0
    // with mask 8.
    return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

}  // namespace kova::host
