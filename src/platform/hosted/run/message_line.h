// The lines the Linux program writes to standard error about its own
// command line and start (a bad option, a directory it cannot work in,
// another run in the same directory, why the run was refused): each
// begins with the program's name and a colon, as Linux tools write them.
#ifndef KOVA_PLATFORM_HOST_RUN_MESSAGE_LINE_H
#define KOVA_PLATFORM_HOST_RUN_MESSAGE_LINE_H

#include <string>
#include <string_view>

namespace kova::host {

// The program's name as it was started (program_name.h) and ": " — what
// every such line begins with.
std::string MessagePrefix();

// Writes the prefix, the text and a line end to standard error, all of it
// (WriteFully); a failure to write is ignored (there is nowhere else to
// say it).
void WriteMessageLine(std::string_view text);

}  // namespace kova::host

#endif
