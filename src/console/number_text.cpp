// Decimal text of a 32-bit signed number.
#include "console/number_text.h"

namespace kova {

Text LongToText(int32_t value) {
    // Work on the magnitude as unsigned so that -2147483648 needs no
    // special case.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    Text text;
    if (value < 0) text.Append('-');
    while (n > 0) text.Append(digits[--n]);
    return text;
}

}  // namespace kova
