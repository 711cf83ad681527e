// Why a regular file of the directory takes no part in a run, and the
// tally of such files by reason, which the summary reports in one line and
// in the JSON summary ("kept_out"). A reason is one row of kKeptOutReasons:
// a new one (a file held under a lock, say) is a new enumerator before
// Count and a row of the table, and nothing else changes. Files of the
// directory that are not regular files (directories, links, devices) are
// not files to a run and are kept out of the tally.
#ifndef KOVA_PLATFORM_HOST_FILES_KEPT_OUT_H
#define KOVA_PLATFORM_HOST_FILES_KEPT_OUT_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace kova::host {

enum class KeptOutReason : uint8_t {
    Protected,  // no write bit, immutable or append-only, another's in a sticky directory, a mount point
    Excluded,   // --exclude, or outside the mask
    TooYoung,   // --min-age, or among --keep-newest
    Hidden,     // a name beginning with "." (unless --include-hidden)
    OwnFile,    // the running program, or the file its report or messages go to
    Count
};

constexpr size_t kKeptOutReasons = static_cast<size_t>(KeptOutReason::Count);

struct KeptOutWords {
    const char* shown;  // in the summary line, after the count
    const char* key;    // the member of the JSON "kept_out" object
};

// In the order the summary line names them.
constexpr std::array<KeptOutWords, kKeptOutReasons> kKeptOutWords = {{
    {"protected", "protected"},
    {"excluded or outside the mask", "excluded"},
    {"too young or kept newest", "too_young"},
    {"hidden", "hidden"},
    {"own file or report", "own"},
}};

struct KeptOutFigure {
    uint64_t files = 0;
    int64_t bytes = 0;  // allocated, as du counts each name
};

struct KeptOutTally {
    std::array<KeptOutFigure, kKeptOutReasons> by{};

    void Add(KeptOutReason reason, int64_t bytes) {
        KeptOutFigure& f = by[static_cast<size_t>(reason)];
        ++f.files;
        f.bytes += bytes;
    }
    const KeptOutFigure& Of(KeptOutReason reason) const { return by[static_cast<size_t>(reason)]; }
    bool Empty() const {
        for (const KeptOutFigure& f : by)
            if (f.files != 0) return false;
        return true;
    }
};

}  // namespace kova::host

#endif
