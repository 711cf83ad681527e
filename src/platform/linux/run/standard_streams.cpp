// Closed standard streams kept closed in effect (see standard_streams.h).
#include "platform/linux/run/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/system/system_calls.h"

namespace kova::host {

// Going upward matters: open(2) returns the lowest free number, so once 0 is settled, a closed 1
// is normally filled by the open itself.
void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (kernel.fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = kernel.open("/dev/null", (fd == 2 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        // When held equals fd the stream is already in place, and closing it would free the number
        // again.
        if (held >= 0 && held != fd) {
            kernel.dup2(held, fd);
            kernel.close(held);
        }
    }
}

std::vector<std::pair<dev_t, ino_t>> RegularOutputFiles() {
    std::vector<std::pair<dev_t, ino_t>> files;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st {};
        // Both streams sent to one file (`>log 2>&1`) list the same pair twice.
        if (kernel.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) files.emplace_back(st.st_dev, st.st_ino);
    }
    return files;
}

}  // namespace kova::host
