// Number conversion (see number_conversion.h). Leading blanks are skipped;
// a sign, a hexadecimal marker or the text ending where a digit must come
// is an error at the position after the text; the first character that is
// not a digit of the kind (or, where suffixes are taken, the one suffix
// letter) is an error at its own position, a trailing blank included.
// Decimal values above the largest byte count and hexadecimal values of
// more significant bits than a byte count has are errors; a hexadecimal
// value that fills every bit is taken as two's complement, so on DOS "$"
// and eight digits of which the first is 8 or more give a negative number.
// A suffix multiplies by a power of 1024; a product past the largest byte
// count is an error at the suffix.
#include "engine/number_conversion.h"

#include <type_traits>

#include "platform/platform.h"

namespace kova {
namespace {

using Magnitude = std::make_unsigned_t<ByteCount>;

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The power of 1024 of a suffix letter; 0 for none.
uint8_t SuffixPower(char c) {
    switch (UpperCaseChar(c)) {
        case 'K': return 1;
        case 'M': return 2;
        case 'G': return 3;
        case 'T': return 4;
        default: return 0;
    }
}

ConvertedNumber Fail(TextLength position) {
    ConvertedNumber r;
    r.ErrorAt = static_cast<uint16_t>(position);
    return r;
}

// Skips the hexadecimal marker at i, if there is one: "$" always, "0x" or
// "0X" where suffixes are taken.
bool HexMarker(const Text& text, TextLength& i) {
    if (text.data[i] == '$') {
        ++i;
        return true;
    }
    if (kNumberSuffixes && text.data[i] == '0' && i + 1 < text.len &&
        (text.data[i + 1] == 'x' || text.data[i + 1] == 'X')) {
        i = static_cast<TextLength>(i + 2);
        return true;
    }
    return false;
}

// Multiplies by 1024 power times; false when the product would pass limit.
bool Scale(Magnitude& value, uint8_t power, Magnitude limit) {
    for (uint8_t k = 0; k < power; ++k) {
        if (value > limit / 1024u) return false;
        value = static_cast<Magnitude>(value * 1024u);
    }
    return true;
}

}  // namespace

ConvertedNumber ConvertNumber(const Text& text) {
    TextLength i = 0;
    const TextLength n = text.len;
    const auto end = static_cast<TextLength>(n + 1);  // position after the text
    while (i < n && text.data[i] == ' ') ++i;
    if (i == n) return Fail(end);
    bool negative = false;
    if (text.data[i] == '+' || text.data[i] == '-') {
        negative = text.data[i] == '-';
        if (++i == n) return Fail(end);
    }
    const bool hex = HexMarker(text, i);
    if (hex && i == n) return Fail(end);
    const Magnitude limit = hex ? static_cast<Magnitude>(~Magnitude{0}) : static_cast<Magnitude>(kMaxBytes);
    const Magnitude base = hex ? 16u : 10u;
    Magnitude value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text.data[i], hex);
        const auto position = static_cast<TextLength>(i + 1);
        if (digit < 0) {
            const uint8_t power = kNumberSuffixes ? SuffixPower(text.data[i]) : 0;
            if (power == 0 || position != n) return Fail(position);
            if (!Scale(value, power, static_cast<Magnitude>(kMaxBytes))) return Fail(position);
            break;
        }
        if (value > (limit - static_cast<Magnitude>(digit)) / base) return Fail(position);
        value = static_cast<Magnitude>(value * base + static_cast<Magnitude>(digit));
    }
    if (negative) value = static_cast<Magnitude>(Magnitude{0} - value);
    ConvertedNumber r;
    r.Value = static_cast<ByteCount>(value);
    return r;
}

}  // namespace kova
