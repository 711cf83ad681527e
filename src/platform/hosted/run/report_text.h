// The bytes of one report write as they leave the program on Linux. The
// program ends a report line by a CR LF at the end of a write and nowhere
// else, so that closing pair is the report's own line end, kept as a line
// end (written as LF alone where the output is no terminal, so that
// scripts reading the report see plain lines); everything before it is
// shown as shown_text.h says, so a CR or LF inside a name is a "?" like
// any other control.
#ifndef KOVA_PLATFORM_HOST_RUN_REPORT_TEXT_H
#define KOVA_PLATFORM_HOST_RUN_REPORT_TEXT_H

#include <cstddef>
#include <string>

#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {

std::string ReportBytes(const ShownText& shown, bool lineFeedsOnly, const char* bytes, size_t count);
// The same bytes appended to out, which a caller that writes many reuses.
void AppendReportBytes(const ShownText& shown, bool lineFeedsOnly, const char* bytes, size_t count,
                       std::string& out);

}  // namespace kova::host

#endif
