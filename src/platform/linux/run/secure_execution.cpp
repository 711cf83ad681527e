// Refusing a run with more rights than its user's (see secure_execution.h).
#include "platform/linux/run/secure_execution.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/message_line.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

bool SecureExecution() {
    errno = 0;
    const unsigned long mark = kernel.getauxval(AT_SECURE);
    if (mark != 0) return true;
    if (errno == 0) return false;
    return getuid() != kernel.geteuid() || getgid() != getegid();
}

void RefuseSecureExecution() {
    if (!SecureExecution()) return;
    WriteMessageLine(
        "refuses to run set-user-ID, set-group-ID or with file capabilities, which would let any user erase "
        "the files of another; nothing was done");
    std::exit(kHostFailureCode);
}

}  // namespace kova::host
