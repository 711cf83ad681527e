// The summary's Linux lines (see summary_remarks.h).
#include "platform/hosted/run/summary_remarks.h"

#include <cerrno>
#include <cstring>

#include "platform/hosted/run/tree_report.h"

namespace kova::host {

std::string EraseDeniedCause(int eraseDenied) {
    // The system's own text for EPERM, "Operation not permitted", would not tell the user that the
    // directory's attributes are the reason.
    if (eraseDenied == EPERM) return "the directory is immutable or append-only";
    return std::strerror(eraseDenied);
}

std::vector<std::string> SummaryRemarks(const KeptOutTally& keptOut, int eraseDenied, const TreeFigures* tree) {
    std::vector<std::string> lines;
    if (eraseDenied != 0) lines.push_back(">>> This user can erase nothing here: " + EraseDeniedCause(eraseDenied) + ".");
    if (tree != nullptr) lines.push_back(TreeLine(*tree));
    // Without a tree this stays empty, so the test below covers both kinds of run and the words
    // "Kept out:" never stand without a figure.
    const std::string unread = tree != nullptr ? UnreadDirectories(*tree) : std::string();
    if (keptOut.Empty() && unread.empty()) return lines;
    std::string line = ">>> Kept out:";
    const char* between = " ";
    for (size_t r = 0; r < kKeptOutReasons; ++r) {
        const KeptOutFigure& f = keptOut.by[r];
        if (f.files == 0) continue;
        line += between + std::to_string(f.files) + " " + kKeptOutWords[r].shown + " (" + std::to_string(f.bytes) +
                " bytes)";
        between = ", ";
    }
    // between is still a blank if no file figure was written, and ", " otherwise: "Kept out: 1
    // directory unread (1 hidden)" against "Kept out: 2 protected (8192 bytes), 1 directory unread
    // (1 hidden)".
    if (!unread.empty()) line += between + unread;
    lines.push_back(line + ".");
    return lines;
}

}  // namespace kova::host
