// The values of the options (see option_values.h).
#include "platform/hosted/run/option_values.h"

#include <limits>

namespace kova::host {
namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole decimal number up to limit.
bool ParseWhole(std::string_view text, uint64_t limit, uint64_t& value) {
    if (!AllDigits(text)) return false;
    uint64_t v = 0;
    for (char c : text) {
        const auto digit = static_cast<uint64_t>(c - '0');
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The seconds of an age's unit letter; 0 for a letter that is none.
uint64_t SecondsPerUnit(char letter) {
    switch (letter | 0x20) {  // either case, as the sizes take theirs
        case 's': return 1;
        case 'm': return 60;
        case 'h': return 3600;
        case 'd': return 86400;
        case 'w': return 604800;
        default: return 0;
    }
}

}  // namespace

bool ParseAge(std::string_view text, int64_t& seconds) {
    uint64_t unit = 1;
    if (!text.empty()) {
        if (const uint64_t u = SecondsPerUnit(text.back()); u != 0) {
            unit = u;
            text.remove_suffix(1);
        }
    }
    uint64_t count = 0;
    constexpr auto kMost = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!ParseWhole(text, kMost / unit, count)) return false;
    seconds = static_cast<int64_t>(count * unit);
    return true;
}

bool ParseFileCount(std::string_view text, uint64_t& count) {
    return ParseWhole(text, std::numeric_limits<uint64_t>::max(), count);
}

}  // namespace kova::host
