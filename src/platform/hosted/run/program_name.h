// The name the program was started by, for the messages it writes to
// standard error: "clean: ..." for a copy run as clean, as every Linux
// tool names itself by its argv[0].
#ifndef KOVA_PLATFORM_HOST_RUN_PROGRAM_NAME_H
#define KOVA_PLATFORM_HOST_RUN_PROGRAM_NAME_H

#include <string>

namespace kova::host {

// Takes the name from argv[0] (may be null). Call once in main, before any
// message can be written.
void SetProgramName(const char* argv0);
// The last part of argv[0], as a terminal may show it (shown_text.h, in
// the locale in force at the first call); "kova" where argv[0] is missing
// or ends in "/".
const std::string& ProgramName();

}  // namespace kova::host

#endif
