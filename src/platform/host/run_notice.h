// The one line on standard error that tells why a run ended where the final
// report cannot say it: the file that could not be deleted and the cause
// (exit code 10), or why the current directory could not be listed (exit
// status 13). The file services record; the process writes it at exit.
#ifndef KOVA_PLATFORM_HOST_RUN_NOTICE_H
#define KOVA_PLATFORM_HOST_RUN_NOTICE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::host {

// The exit status of a run that could not list its current directory.
constexpr uint8_t kExitDirectoryUnlisted = 13;

class RunNotice {
public:
    // A file the run could not erase or mark, and why; replaces any earlier.
    void Refused(std::string_view name, std::string_view cause);
    // The latest access test passed: no earlier refusal explains an end.
    void ForgetRefusal() { refusedName_.clear(), refusedCause_.clear(); }
    // The current directory cannot be listed, and the run ends on it.
    void Unlisted(std::string_view cause) { unlistedCause_ = cause; }

    // The line for an exit with this code, with its newline; empty when
    // nothing was recorded that explains it.
    std::string LineFor(uint8_t code) const;

private:
    std::string refusedName_, refusedCause_, unlistedCause_;
};

// A name as a terminal can show it safely: each control character and each
// byte that is not valid in the locale's encoding becomes "?".
std::string PrintableName(std::string_view name);

}  // namespace kova::host

#endif
