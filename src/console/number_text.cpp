// Decimal text of a signed number as wide as a byte count.
#include "console/number_text.h"

#include <type_traits>

namespace kova {

Text LongToText(ByteCount value) {
    // Work on the magnitude as unsigned so that the smallest count needs no
    // special case.
    using Magnitude = std::make_unsigned_t<ByteCount>;
    Magnitude magnitude = value < 0 ? static_cast<Magnitude>(Magnitude{0} - static_cast<Magnitude>(value))
                                    : static_cast<Magnitude>(value);
    char digits[20];
    uint8_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10u));
        magnitude = static_cast<Magnitude>(magnitude / 10u);
    } while (magnitude != 0);
    Text text;
    if (value < 0) text.Append('-');
    while (n > 0) text.Append(digits[--n]);
    return text;
}

}  // namespace kova
