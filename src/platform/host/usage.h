// What a Linux user asks a command before using it: `--help` or `-h` print
// the usage text to standard output, `--version` prints "kova" and the
// version; either ends with 0. They are answered before the program proper
// starts, and never reach it (no mode begins with "-").
#ifndef KOVA_PLATFORM_HOST_USAGE_H
#define KOVA_PLATFORM_HOST_USAGE_H

namespace kova::host {

// The usage text, lines ended by LF.
const char* UsageText();
// "kova" and the version, with a line end.
const char* VersionText();

// When the first argument is "--help", "-h" or "--version": writes the
// answer to standard output and returns 0 (a failed write ends the process
// with 13, as a failed report does). Otherwise writes nothing and returns
// -1. Arguments after the first do not matter.
int AnswerInformationRequest(int argc, char** argv);

}  // namespace kova::host

#endif
