// Lines on standard error (see message_line.h).
#include "platform/host/run/message_line.h"

#include <unistd.h>

#include <cerrno>

#include "platform/host/run/program_name.h"

namespace kova::host {

// Puts the program's name and a colon before a message and writes it to standard error as one
// line, going on after short or interrupted writes and giving up silently on any other result.
std::string MessagePrefix() { return ProgramName() + ": "; }

void WriteMessageLine(std::string_view text) {
    std::string line = MessagePrefix();
    line.append(text).append("\n");
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
}

}  // namespace kova::host
