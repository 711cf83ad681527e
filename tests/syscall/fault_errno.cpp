// errno names (see fault_errno.h).
#include "fault_errno.h"

#include <cerrno>
#include <cstdlib>

namespace kova::host {
namespace {

// Translates errno values to and from text through one table, searched in both directions, with
// decimal numbers for values the table lacks. What ErrnoName writes into a plan, ErrnoFromName can
// read back for 1 to 4095.
struct Named {
    const char* name;
    int err;
};

constexpr Named kNames[] = {
    {"EPERM", EPERM},
    {"ENOENT", ENOENT},
    {"EINTR", EINTR},
    {"EIO", EIO},
    {"EBADF", EBADF},
    {"EAGAIN", EAGAIN},
    {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},
    {"EFAULT", EFAULT},
    {"EBUSY", EBUSY},
    {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},
    {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},
    {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},
    {"EMFILE", EMFILE},
    {"ENOTTY", ENOTTY},
    {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},
    {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOLCK", ENOLCK},
    {"ENOSYS", ENOSYS},
    {"ELOOP", ELOOP},
    {"EOVERFLOW", EOVERFLOW},
    {"EDQUOT", EDQUOT},
    {"ESTALE", ESTALE},
};

}  // namespace

int ErrnoFromName(const std::string& name) {
    for (const Named& n : kNames)
        if (name == n.name) return n.err;
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    // The whole text has to be a number from 1 to 4095: "5" gives 5, while "5x", "0", "-5" and
    // "4096" give 0, which callers take as no errno.
    return !name.empty() && *end == '\0' && number > 0 && number < 4096 ? static_cast<int>(number) : 0;
}

std::string ErrnoName(int err) {
    for (const Named& n : kNames)
        if (n.err == err) return n.name;
    return std::to_string(err);
}

}  // namespace kova::host
