// The summary's Linux lines (see summary_remarks.h).
#include "platform/hosted/run/summary_remarks.h"

#include <cerrno>
#include <cstring>

namespace kova::host {

std::string EraseDeniedCause(int eraseDenied) {
    if (eraseDenied == EPERM) return "the directory is immutable or append-only";
    return std::strerror(eraseDenied);
}

std::vector<std::string> SummaryRemarks(const KeptOutTally& keptOut, int eraseDenied) {
    std::vector<std::string> lines;
    if (eraseDenied != 0) lines.push_back(">>> This user can erase nothing here: " + EraseDeniedCause(eraseDenied) + ".");
    if (keptOut.Empty()) return lines;
    std::string line = ">>> Kept out:";
    const char* between = " ";
    for (size_t r = 0; r < kKeptOutReasons; ++r) {
        const KeptOutFigure& f = keptOut.by[r];
        if (f.files == 0) continue;
        line += between + std::to_string(f.files) + " " + kKeptOutWords[r].shown + " (" + std::to_string(f.bytes) +
                " bytes)";
        between = ", ";
    }
    lines.push_back(line + ".");
    return lines;
}

}  // namespace kova::host
