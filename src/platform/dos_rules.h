// The DOS rules that the platforms emulating DOS on something else (the
// simulated PC, Linux) and the tools judging runs share, written once.
#ifndef KOVA_PLATFORM_DOS_RULES_H
#define KOVA_PLATFORM_DOS_RULES_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// The bits a search attribute mask must hold for an entry to match.
constexpr uint8_t kSearchedBits = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;

// A search with the mask returns the entry when each of its hidden, system,
// directory and volume bits is also in the mask (read-only and archive
// never matter).
constexpr bool MatchesSearchMask(uint8_t attr, uint8_t mask) { return (attr & kSearchedBits & ~mask) == 0; }

// The exit code of a user break (Ctrl-Break, Ctrl-C), and of a console or
// keyboard that went away: the run ends at once with no final report.
constexpr uint8_t kBreakExitCode = 255;

}  // namespace kova

#endif
