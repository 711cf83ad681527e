// Lines on standard error (see message_line.h).
#include "platform/hosted/run/message_line.h"

#include "platform/hosted/run/program_name.h"
#include "platform/hosted/system/system_services.h"

namespace kova::host {

// Builds the whole line in one string, from the program's shown name to the line end, and passes
// it on in one WriteFully call.
std::string MessagePrefix() { return ProgramName() + ": "; }

void WriteMessageLine(std::string_view text) {
    std::string line = MessagePrefix();
    line.append(text).append("\n");
    WriteFully(kStandardError, line.data(), line.size());
}

}  // namespace kova::host
