// Decimal text of a signed number as wide as a byte count.
#include "console/number_text.h"

#include <type_traits>

namespace kova {

namespace {

// Every two-digit pair, "00" to "99": a number's digits come two at a time,
// half the divisions of one at a time.
constexpr char kPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

NumberText LongToText(ByteCount value) {
    // Work on the magnitude as unsigned so that the smallest count needs no
    // special case.
    using Magnitude = std::make_unsigned_t<ByteCount>;
    Magnitude magnitude = value < 0 ? static_cast<Magnitude>(Magnitude{0} - static_cast<Magnitude>(value))
                                    : static_cast<Magnitude>(value);
    // Filled from the middle towards its start: the sign and at most 19
    // digits, then one copy of a fixed size (no call) into the text.
    char text[2 * NumberText::kMax];
    uint8_t at = NumberText::kMax;
    while (magnitude >= 100u) {
        const auto pair = static_cast<uint8_t>(magnitude % 100u);
        magnitude = static_cast<Magnitude>(magnitude / 100u);
        text[--at] = kPairs[2 * pair + 1];
        text[--at] = kPairs[2 * pair];
    }
    if (magnitude >= 10u) {
        text[--at] = kPairs[2 * magnitude + 1];
        text[--at] = kPairs[2 * magnitude];
    } else {
        text[--at] = static_cast<char>('0' + static_cast<int>(magnitude));
    }
    if (value < 0) text[--at] = '-';
    NumberText digits;
    __builtin_memcpy(digits.data, text + at, sizeof digits.data);
    digits.len = static_cast<TextLength>(NumberText::kMax - at);
    return digits;
}

}  // namespace kova
