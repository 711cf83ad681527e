// What a Linux user asks a command before using it: `--help` or `-h` print
// the usage text to standard output, `--version` prints "kova" and the
// version; either ends with 0. They are answered before the program proper
// starts (options.h), and never reach it: nothing is locked, entered or
// read.
#ifndef KOVA_PLATFORM_HOST_RUN_USAGE_H
#define KOVA_PLATFORM_HOST_RUN_USAGE_H

#include "platform/hosted/run/options.h"

namespace kova::host {

// The usage text, lines ended by LF.
const char* UsageText();
// "kova" and the version, with a line end.
const char* VersionText();
// The version alone ("1.3").
const char* ProgramVersion();

// Writes the usage text (Request::Help) or the version (Request::Version)
// to standard output and returns 0; a failed write ends the process with
// 13, as a failed report does.
int AnswerInformationRequest(Request request);

}  // namespace kova::host

#endif
