// The one line on standard error that tells why a file could not be
// deleted, where the final report (exit code 10) only names it. The file
// services record the latest refusal; the process writes it at exit.
#ifndef KOVA_PLATFORM_HOST_RUN_RUN_NOTICE_H
#define KOVA_PLATFORM_HOST_RUN_RUN_NOTICE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::host {

class RunNotice {
public:
    // A file the run could not erase or mark, and why; replaces any earlier.
    void Refused(std::string_view name, std::string_view cause);
    // The latest access test passed: no earlier refusal explains an end.
    void ForgetRefusal() { refusedName_.clear(), refusedCause_.clear(); }

    // The line for an exit with this code, with its newline; empty when
    // nothing was recorded that explains it.
    std::string LineFor(uint8_t code) const;

private:
    std::string refusedName_, refusedCause_;
};

// A name as a terminal can show it safely (shown_text.h), in the encoding
// of the current locale.
std::string PrintableName(std::string_view name);

}  // namespace kova::host

#endif
