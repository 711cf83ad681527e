// Parameters of a DOS command tail (see command_tail.h).
#include "platform/command_tail.h"

namespace kova {
namespace {

// Counts parameters or fetches one by number through one left-to-right scan, whose visitor decides
// after each parameter whether it goes on.
bool IsSeparator(char c) { return static_cast<uint8_t>(c) <= 0x20; }

// Calls visit(start, length) for each parameter until it returns false.
template <typename Visit>
void ForEachParameter(const char* tail, size_t length, Visit visit) {
    size_t i = 0;
    while (i < length) {
        while (i < length && IsSeparator(tail[i])) ++i;
        // Only separators were left, so trailing blanks never yield an empty parameter.
        if (i == length) return;
        const size_t start = i;
        while (i < length && !IsSeparator(tail[i])) ++i;
        if (!visit(start, i - start)) return;
    }
}

}  // namespace

uint8_t CountTailParameters(const char* tail, size_t length) {
    uint8_t count = 0;
    ForEachParameter(tail, length, [&](size_t, size_t) {
        // Holds at 255, where one more step would wrap to 0.
        if (count < 255) ++count;
        return true;
    });
    return count;
}

Text TailParameter(const char* tail, size_t length, uint8_t n) {
    Text result;
    uint8_t seen = 0;
    ForEachParameter(tail, length, [&](size_t start, size_t len) {
        // With " a bc" and n = 2, the second visit gets start 3, length 2 and ends the scan.
        if (++seen != n) return true;
        result.Append(tail + start, len);
        return false;
    });
    return result;
}

}  // namespace kova
