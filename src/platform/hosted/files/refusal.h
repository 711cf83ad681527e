// The latest file the run could not erase or mark, and why: the file
// services record it, and the process names it on standard error when the
// run ends because a file could not be deleted (run/run_notice.h).
#ifndef KOVA_PLATFORM_HOST_FILES_REFUSAL_H
#define KOVA_PLATFORM_HOST_FILES_REFUSAL_H

#include <string>

namespace kova::host {

struct Refusal {
    std::string name;   // as the directory holds it
    std::string cause;  // empty when nothing was refused, or the latest access test passed
};

}  // namespace kova::host

#endif
