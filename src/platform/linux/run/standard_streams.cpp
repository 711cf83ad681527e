// Closed standard streams kept closed in effect (see standard_streams.h).
#include "platform/linux/run/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/system/system_calls.h"

namespace kova::host {

void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (kernel.fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = kernel.open("/dev/null", (fd == 2 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd) {
            kernel.dup2(held, fd);
            kernel.close(held);
        }
    }
}

}  // namespace kova::host
