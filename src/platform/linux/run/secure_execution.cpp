// Refusing a run with more rights than its user's (see secure_execution.h).
#include "platform/linux/run/secure_execution.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/message_line.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

namespace {

// Whether the real and the effective id on a line of /proc/self/status
// ("Uid:\t1000\t0\t0\t0") differ.
bool IdsDiffer(const std::string& status, const char* key) {
    const size_t at = status.find(key);
    if (at == std::string::npos) return false;
    const char* p = status.c_str() + at + std::strlen(key);
    char* end = nullptr;
    const unsigned long real = std::strtoul(p, &end, 10);
    const unsigned long effective = std::strtoul(end, nullptr, 10);
    return real != effective;
}

}  // namespace

bool SecureExecution() {
    errno = 0;
    const unsigned long mark = kernel.getauxval(AT_SECURE);
    if (mark != 0) return true;
    if (errno == 0) return false;
    std::string status;
    if (!ReadWholeFile("/proc/self/status", status)) return false;
    return IdsDiffer(status, "\nUid:") || IdsDiffer(status, "\nGid:");
}

void RefuseSecureExecution() {
    if (!SecureExecution()) return;
    WriteMessageLine(
        "refuses to run set-user-ID, set-group-ID or with file capabilities, which would let any user erase "
        "the files of another; nothing was done");
    // At once: nothing was begun that an exit handler would finish.
    _exit(kHostFailureCode);
}

}  // namespace kova::host
