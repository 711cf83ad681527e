// Ending the run on a system failure (see host_failure.h).
#include "platform/hosted/run/host_failure.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosted/run/program_name.h"
#include "platform/linux/system/system_calls.h"
#include "platform/linux/terminal/terminal_mode.h"

namespace kova::host {

// Takes the cause as a value, so later changes to errno cannot alter the message; held report text
// is not written here, which is why EndOnFailure does that first.
void EndWithHostFailure(const char* what, int err) {
    const std::string line = ProgramName() + ": " + what + ": " + std::strerror(err) + "\n";
    WriteFully(STDERR_FILENO, line.data(), line.size());
    RestoreTerminal();
    // Unlike _exit, this still runs exit handlers and static destructors.
    std::exit(kHostFailureCode);
}

}  // namespace kova::host
