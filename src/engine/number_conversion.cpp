// Number conversion (see number_conversion.h). Leading blanks are skipped;
// a sign, "$" or the text ending where a digit must come is an error at the
// position after the text; the first character that is not a digit of the
// kind is an error at its own position, a trailing blank included. Decimal
// values above 2147483647 and hexadecimal values of more than 32 significant
// bits are errors; up to 32 hexadecimal bits are taken as two's complement.
#include "engine/number_conversion.h"

namespace kova {
namespace {

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

ConvertedNumber Fail(uint16_t position) {
    ConvertedNumber r;
    r.ErrorAt = position;
    return r;
}

}  // namespace

ConvertedNumber ConvertNumber(const Text& text) {
    uint16_t i = 0;
    const uint16_t n = text.len;
    const auto end = static_cast<uint16_t>(n + 1);  // position after the text
    while (i < n && text.data[i] == ' ') ++i;
    if (i == n) return Fail(end);
    bool negative = false;
    if (text.data[i] == '+' || text.data[i] == '-') {
        negative = text.data[i] == '-';
        if (++i == n) return Fail(end);
    }
    bool hex = false;
    if (text.data[i] == '$') {
        hex = true;
        if (++i == n) return Fail(end);
    }
    const uint32_t limit = hex ? 0xFFFFFFFFu : 2147483647u;
    const uint32_t base = hex ? 16u : 10u;
    uint32_t value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text.data[i], hex);
        const auto position = static_cast<uint16_t>(i + 1);
        if (digit < 0) return Fail(position);
        if (value > (limit - static_cast<uint32_t>(digit)) / base) return Fail(position);
        value = value * base + static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    ConvertedNumber r;
    r.Value = static_cast<int32_t>(value);
    return r;
}

}  // namespace kova
