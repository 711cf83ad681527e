// The notice at the end of a run (see run_notice.h).
#include "platform/host/run/run_notice.h"

#include <unistd.h>

#include <cerrno>

#include "base/finish.h"
#include "platform/host/run/program_name.h"
#include "platform/host/terminal/shown_text.h"

namespace kova::host {

// Builds the line that names a file and the cause that kept it from being deleted, and writes it
// straight to a descriptor; with another code or an empty cause the line is empty and nothing is
// written.
std::string NoticeLine(const Refusal& refusal, uint8_t code) {
    if (code == kFinishNotDeleted && !refusal.cause.empty())
        return ProgramName() + ": \"" + PrintableName(refusal.name) + "\" could not be deleted: " + refusal.cause +
               "\n";
    return {};
}

void WriteNotice(const Refusal& refusal, uint8_t code, int fd) {
    const std::string line = NoticeLine(refusal, code);
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        // A short write goes on from done, EINTR tries again, and any other result drops the rest.
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
}

}  // namespace kova::host
