// Lines on standard error (see message_line.h).
#include "platform/host/run/message_line.h"

#include <unistd.h>

#include "platform/host/run/program_name.h"
#include "platform/host/system/system_calls.h"

namespace kova::host {

std::string MessagePrefix() { return ProgramName() + ": "; }

void WriteMessageLine(std::string_view text) {
    std::string line = MessagePrefix();
    line.append(text).append("\n");
    WriteFully(STDERR_FILENO, line.data(), line.size());
}

}  // namespace kova::host
