// Report bytes on Linux (see report_text.h).
#include "platform/hosted/run/report_text.h"

namespace kova::host {

std::string ReportBytes(const ShownText& shown, bool lineFeedsOnly, const char* bytes, size_t count) {
    std::string out;
    out.reserve(count + 2);
    AppendReportBytes(shown, lineFeedsOnly, bytes, count, out);
    return out;
}

void AppendReportBytes(const ShownText& shown, bool lineFeedsOnly, const char* bytes, size_t count,
                       std::string& out) {
    // The length is tested first, so a piece of one byte or none is never read before its start.
    // With "a\nb\r\n" the first three bytes go through shown and the last two become the line end.
    const bool endsLine = count >= 2 && bytes[count - 2] == '\r' && bytes[count - 1] == '\n';
    shown.Append(bytes, endsLine ? count - 2 : count, out);
    if (endsLine) out += lineFeedsOnly ? "\n" : "\r\n";
}

}  // namespace kova::host
