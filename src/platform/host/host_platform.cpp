// The Linux platform (see host_platform.h).
#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <ctime>

#include "platform/host/console_encoding.h"
#include "platform/host/dos_view.h"
#include "platform/host/host_failure.h"
#include "platform/host/local_time.h"
#include "platform/host/report_text.h"
#include "platform/host/terminal_mode.h"

namespace kova::host {
namespace {


std::string ExecutablePath() {
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

Text ToText(const std::string& s) {
    Text t;
    t.Append(s.data(), s.size());
    return t;
}

}  // namespace

// What the parameters say about the files that take part: the mask of
// "+MASK", and the file a "$" or "&" run makes room for.
RunScope ScopeOf(const std::vector<std::string>& params, ListingRules rules) {
    RunScope scope;
    scope.rules = std::move(rules);
    if (params.size() >= 2 && !params[1].empty() && params[1][0] == '+') scope.mask = params[1].substr(1);
    if (!params.empty() && !params[0].empty() && (params[0][0] == '$' || params[0][0] == '&'))
        scope.targetArgument = params[0].substr(1);
    return scope;
}

std::vector<std::string> ParametersOf(int argc, char** argv) {
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr) params.emplace_back(argv[i]);
    return params;
}

HostPlatform::HostPlatform(int argc, char** argv, const OwnExecutable& own, ListingRules rules)
    : params_(ParametersOf(argc, argv)),
      files_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), own, ScopeOf(params_, std::move(rules))),
      shown_(LocaleCharset()),
      lineFeedsOnly_(!isatty(STDOUT_FILENO)),
      report_(STDOUT_FILENO, !terminal_.IsStdout()) {
    // On the terminal the shell ends the line a break leaves open.
    if (!terminal_.IsStdout()) WatchReportLine(STDOUT_FILENO, lineFeedsOnly_ ? "\n" : "\r\n");
}

uint16_t HostPlatform::DeviceInfo(uint16_t handle) {
    constexpr uint16_t kConsoleDevice = 0x80D3;  // character device: console in and out
    if (handle == kStdOut && terminal_.IsStdout()) return kConsoleDevice;
    return 0;
}

void HostPlatform::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    if (handle != kStdOut) return;
    AddReport(ReportBytes(shown_, lineFeedsOnly_, bytes, count));
}

void HostPlatform::AddReport(const std::string& bytes) {
    if (!report_.Add(bytes)) ReportFailed();
    NoteReportLineOpen(report_.WrittenLineOpen());
    if (terminal_.IsStdout()) terminal_.NoteStdout(bytes.data(), bytes.size());
}

void HostPlatform::EndOpenReportLine() {
    const bool open = terminal_.IsStdout() ? !terminal_.AtLineStart() : report_.LineOpen();
    if (open) AddReport(lineFeedsOnly_ ? "\n" : "\r\n");
}

// A reader that has gone away is no failure to report: the run ends as
// SIGPIPE would have ended it, had it not been caught to restore the
// terminal first.
void HostPlatform::ReportFailed() {
    if (report_.Error() == EPIPE && BrokenPipeEndsQuietly()) EndByBrokenPipe();
    EndWithHostFailure("cannot write the report to standard output", report_.Error());
}

Text HostPlatform::ProgramPath() { return ToText(ExecutablePath()); }

FileStamp HostPlatform::LocalStamp(int64_t seconds) { return LocalFields(seconds); }

uint8_t HostPlatform::ParameterCount() {
    return static_cast<uint8_t>(std::min<size_t>(params_.size(), 255));
}

Text HostPlatform::ParameterText(uint8_t n) {
    if (n == 0 || n > params_.size()) return Text();
    return ToText(params_[n - 1u]);
}

void HostPlatform::ExitWithCode(uint8_t code) {
    FlushReport();
    RestoreTerminal();
    files_.WriteNotice(code, STDERR_FILENO);  // code 10: which file, and why
    std::exit(code);
}

}  // namespace kova::host
