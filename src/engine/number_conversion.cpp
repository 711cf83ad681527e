// Number conversion (see number_conversion.h). Leading blanks are skipped;
// a sign, a hexadecimal marker or the text ending where a digit must come
// is an error at the position after the text; a first character that is
// no digit of the kind is an error at its own position, and so is the
// first character after the digits that does not begin what may follow
// them (nothing on DOS; a unit or "%" where units are taken), a trailing
// blank included.
// Decimal values above the largest byte count and hexadecimal values of
// more significant bits than a byte count has are errors at the digit that
// passes the limit; a hexadecimal value that fills every bit is taken as
// two's complement, so on DOS "$" and eight digits of which the first is 8
// or more give a negative number.
// A unit multiplies by its power of 1024 or 1000, the fraction before it
// exactly, rounded up to a whole byte; a product past the largest byte
// count is an error at the unit. A percent is checked here (above 0, at
// most 100; the sign and a whole part past any limit only make it out of
// range) and turned into bytes by PercentOf, once the whole is known.
#include "engine/number_conversion.h"

#include <type_traits>

#include "platform/platform.h"

namespace kova {
namespace {

using Magnitude = std::make_unsigned_t<ByteCount>;

constexpr Magnitude kLargest = static_cast<Magnitude>(kMaxBytes);

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Where the parts of a number lie in its text (0-based positions).
struct Layout {
    bool negative = false;
    bool hex = false;
    TextLength digits = 0;    // the first digit of the whole part
    TextLength wholeEnd = 0;  // after the whole part's digits
    bool point = false;       // a decimal point at wholeEnd
    TextLength tail = 0;      // after the fraction's digits: a unit, "%" or the end
};

// Skips the hexadecimal marker at i, if there is one: "$" always, "0x" or
// "0X" where units are taken.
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

TextLength SkipDigits(const Text& text, TextLength i, bool hex) {
    while (i < text.len && DigitValue(text.data[i], hex) >= 0) ++i;
    return i;
}

// Lays out text; false when it ends where a digit must come (only blanks,
// a sign or a hexadecimal marker).
bool Lay(const Text& text, Layout& l) {
    const TextLength n = text.len;
    TextLength i = 0;
    while (i < n && text.data[i] == ' ') ++i;
    if (i == n) return false;
    if (text.data[i] == '+' || text.data[i] == '-') {
        l.negative = text.data[i] == '-';
        if (++i == n) return false;
    }
    l.hex = HexMarker(text, i);
    if (l.hex && i == n) return false;
    l.digits = i;
    l.wholeEnd = SkipDigits(text, i, l.hex);
    l.point = kNumberSuffixes && !l.hex && l.wholeEnd < n && text.data[l.wholeEnd] == '.';
    l.tail = l.point ? SkipDigits(text, static_cast<TextLength>(l.wholeEnd + 1), false) : l.wholeEnd;
    return true;
}

bool HasDigits(const Layout& l) { return l.tail - l.digits > (l.point ? 1 : 0); }

struct Whole {
    Magnitude value = 0;        // as far as it stays within the limit
    TextLength overflowAt = 0;  // 1-based position of the digit that passes it; 0 if none
};

Whole WholePart(const Text& text, const Layout& l) {
    const Magnitude limit = l.hex ? static_cast<Magnitude>(~Magnitude{0}) : kLargest;
    const Magnitude base = l.hex ? 16u : 10u;
    Whole w;
    for (TextLength i = l.digits; i < l.wholeEnd; ++i) {
        const auto digit = static_cast<Magnitude>(DigitValue(text.data[i], l.hex));
        if (w.value > (limit - digit) / base) {
            w.overflowAt = static_cast<TextLength>(i + 1);
            break;
        }
        w.value = static_cast<Magnitude>(w.value * base + digit);
    }
    return w;
}

// The fraction's digits: the k-th after the point, k from 1.
struct FractionDigits {
    const Text& text;
    TextLength from;  // the first digit
    Magnitude operator()(TextLength k) const { return static_cast<Magnitude>(text.data[from + k - 1] - '0'); }
};

bool FractionIsZero(const Text& text, const Layout& l) {
    for (TextLength i = static_cast<TextLength>(l.wholeEnd + 1); l.point && i < l.tail; ++i)
        if (text.data[i] != '0') return false;
    return true;
}

// 0.d1 d2 ... dcount times u, rounded up (digit(k) gives dk): at most u.
// Horner's rule from the last digit, each step divided by ten at once, so
// that nothing grows past u: with u = 10a + b and the step before g = 10p + q,
// (d u + g) / 10 = d a + p + (d b + q) / 10.
template <class Digit>
Magnitude FractionTimes(TextLength count, const Digit& digit, Magnitude u) {
    const Magnitude a = u / 10u, b = u % 10u;
    Magnitude g = 0;
    bool inexact = false;
    for (TextLength k = count; k > 0; --k) {
        const Magnitude d = digit(k);
        const auto low = static_cast<Magnitude>(d * b + g % 10u);
        g = static_cast<Magnitude>(d * a + g / 10u + low / 10u);
        inexact = inexact || low % 10u != 0;
    }
    return inexact ? static_cast<Magnitude>(g + 1u) : g;
}

// The bytes of a unit's name that fills the text from i, 0 for none:
// K, M, G, T, P or E alone or with "iB" counts in powers of 1024, with "B"
// in powers of 1000. A unit past the largest byte count gives 0 too.
Magnitude UnitBytes(const Text& text, TextLength i) {
    const char* const letters = "KMGTPE";
    uint8_t power = 0;
    while (letters[power] != '\0' && letters[power] != UpperCaseChar(text.data[i])) ++power;
    if (letters[power] == '\0') return 0;
    const auto rest = static_cast<TextLength>(text.len - i - 1);
    const char* s = text.data + i + 1;
    Magnitude base = 0;
    if (rest == 0) base = 1024u;
    if (rest == 1 && UpperCaseChar(s[0]) == 'B') base = 1000u;
    if (rest == 2 && UpperCaseChar(s[0]) == 'I' && UpperCaseChar(s[1]) == 'B') base = 1024u;
    Magnitude bytes = base;
    for (uint8_t k = 0; base != 0 && k < power; ++k) {
        if (bytes > kLargest / base) return 0;
        bytes = static_cast<Magnitude>(bytes * base);
    }
    return bytes;
}

ConvertedNumber Fail(NumberFault fault, TextLength position) {
    ConvertedNumber r;
    r.ErrorAt = static_cast<uint16_t>(position);
    r.Fault = fault;
    return r;
}

ConvertedNumber Taken(Magnitude value, bool negative) {
    if (negative) value = static_cast<Magnitude>(Magnitude{0} - value);
    ConvertedNumber r;
    r.Value = static_cast<ByteCount>(value);
    return r;
}

// A number followed by "%": above 0 and at most 100, never negative.
ConvertedNumber Percent(const Text& text, const Layout& l, const Whole& w) {
    const auto at = static_cast<TextLength>(l.tail + 1);
    if (l.hex) return Fail(NumberFault::HexadecimalFraction, at);
    const bool zero = FractionIsZero(text, l);
    const bool inRange = w.overflowAt == 0 && (w.value < 100u ? w.value > 0 || !zero : w.value == 100u && zero);
    if (l.negative || !inRange) return Fail(NumberFault::PercentOutOfRange, at);
    ConvertedNumber r;
    r.Percent = true;
    return r;
}

// A number followed by a unit, or by what is no unit.
ConvertedNumber Scaled(const Text& text, const Layout& l, const Whole& w) {
    const auto at = static_cast<TextLength>(l.tail + 1);
    if (l.hex && text.data[l.tail] == '.') return Fail(NumberFault::HexadecimalFraction, at);
    const Magnitude unit = UnitBytes(text, l.tail);
    if (unit == 0) return Fail(NumberFault::NotAUnit, at);
    const TextLength count = l.point ? static_cast<TextLength>(l.tail - l.wholeEnd - 1) : 0;
    const Magnitude fraction = FractionTimes(count, FractionDigits{text, static_cast<TextLength>(l.wholeEnd + 1)},
                                             unit);
    if (w.value > kLargest / unit || fraction > kLargest - w.value * unit) return Fail(NumberFault::TooLarge, at);
    return Taken(static_cast<Magnitude>(w.value * unit + fraction), l.negative);
}

}  // namespace

ConvertedNumber ConvertNumber(const Text& text) {
    Layout l;
    if (!Lay(text, l)) return Fail(NumberFault::NoNumber, static_cast<TextLength>(text.len + 1));
    if (!HasDigits(l)) return Fail(NumberFault::NoNumber, static_cast<TextLength>(l.digits + 1));
    const Whole w = WholePart(text, l);
    const bool percent = kNumberSuffixes && l.tail + 1 == text.len && text.data[l.tail] == '%';
    if (percent) return Percent(text, l, w);
    if (w.overflowAt != 0) return Fail(NumberFault::TooLarge, w.overflowAt);
    if (l.tail == text.len) {
        if (l.point) return Fail(NumberFault::FractionWithoutUnit, static_cast<TextLength>(l.wholeEnd + 1));
        return Taken(w.value, l.negative);
    }
    if (!kNumberSuffixes) return Fail(NumberFault::NotAUnit, static_cast<TextLength>(l.tail + 1));
    return Scaled(text, l, w);
}

ByteCount PercentOf(const Text& text, ByteCount whole) {
    if (!kNumberSuffixes || !ConvertNumber(text).Percent || whole <= 0) return 0;
    Layout l;
    Lay(text, l);
    const Magnitude p = WholePart(text, l).value;
    if (p == 100u) return whole;
    // p % is 0.d1 d2 ... of the whole: the two digits of p, then the fraction's.
    const TextLength fraction = l.point ? static_cast<TextLength>(l.tail - l.wholeEnd - 1) : 0;
    const FractionDigits after{text, static_cast<TextLength>(l.wholeEnd + 1)};
    auto digit = [&](TextLength k) -> Magnitude {
        if (k == 1) return p / 10u;
        if (k == 2) return p % 10u;
        return after(static_cast<TextLength>(k - 2));
    };
    return static_cast<ByteCount>(
        FractionTimes(static_cast<TextLength>(fraction + 2), digit, static_cast<Magnitude>(whole)));
}

}  // namespace kova
