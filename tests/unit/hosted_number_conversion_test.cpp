// The byte counts a Linux user types after "#" and "%", as the hosted core
// converts them: decimal up to the 64-bit maximum, "$" or "0x"
// hexadecimal, units in powers of 1024 and 1000 with a decimal fraction
// before them, a percent of the file system's size, and for every refused
// text the fault and its position.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/number_conversion.h"

namespace {

using kova::ByteCount;
using kova::NumberFault;

// Refuses to compile where a byte count is narrower than 64 bits, since expected values such as
// 3000000000 or kMax would not fit there and the tables would lose their meaning.
static_assert(sizeof(ByteCount) == 8, "this test runs against the hosted core");

constexpr ByteCount kMax = INT64_MAX;
constexpr ByteCount kMin = INT64_MIN;
// Each step shifts by ten bits, so kTiB is 2^40 and kEiB is 2^60. 7 * kEiB still fits a ByteCount,
// while eight would be 2^63, one past kMax; that is why the row for "8E" expects a refusal and no
// product.
constexpr ByteCount kKiB = 1024, kMiB = kKiB << 10, kGiB = kMiB << 10, kTiB = kGiB << 10;
constexpr ByteCount kPiB = kTiB << 10, kEiB = kPiB << 10;

// The length comes from strlen, so "" becomes a text of length zero and blanks at either end are
// kept for the converter to judge.
kova::Text T(const char* s) {
    kova::Text t;
    t.Append(s, std::strlen(s));
    return t;
}

// One text and the whole result expected of it. An accepted text has errorAt 0 and no fault; a
// refused one has value 0, so a partly converted number must not leak out.
struct Case {
    const char* text;
    ByteCount value;
    // Counted from 1, and one past the end when the text stops too early: "+" gives 2.
    uint16_t errorAt;
    NumberFault fault;
};

// Takes a half-open range so that tables of different lengths can share it. A failed check does
// not stop the loop, and the quotes in the message keep leading and trailing blanks visible.
void ExpectConversions(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        const kova::ConvertedNumber r = kova::ConvertNumber(T(c->text));
        EXPECT_EQ(r.Value, c->value) << '"' << c->text << '"';
        EXPECT_EQ(r.ErrorAt, c->errorAt) << '"' << c->text << '"';
        EXPECT_EQ(r.Fault, c->fault) << '"' << c->text << '"';
        // Holds for refused texts too: "101%" ends in a percent sign but must not be flagged as a
        // percent.
        EXPECT_FALSE(r.Percent) << '"' << c->text << '"';
    }
}

constexpr NumberFault kOk = NumberFault::None;

// A decimal count is refused at the digit that passes the limit: eighteen nines fit, the
// nineteenth does not, so the fault is at 19 and the x behind it is not reached. Hexadecimal may
// fill all 64 bits, and only a seventeenth significant digit is too many; behind the "$" that is
// position 18.
TEST(HostedConvertNumber, DecimalAndHexadecimalUpToTheLargestCount) {
    const Case cases[] = {
        {"3000000000", 3000000000, 0, kOk},
        {"9223372036854775807", kMax, 0, kOk},
        {"-9223372036854775807", -kMax, 0, kOk},
        {"9223372036854775808", 0, 19, NumberFault::TooLarge},
        {"99999999999999999999999x", 0, 19, NumberFault::TooLarge},  // the limit before the rest
        {"$FFFFFFFF", 4294967295, 0, kOk},
        {"$7FFFFFFFFFFFFFFF", kMax, 0, kOk},
        {"$8000000000000000", kMin, 0, kOk},  // every bit: two's complement
        {"$10000000000000000", 0, 18, NumberFault::TooLarge},
        {"0x1000", 4096, 0, kOk},
        {"0X1f", 31, 0, kOk},
        {"-0x10", -16, 0, kOk},
        {"0x1E", 30, 0, kOk},  // E is a digit here, no unit
        {"$1EB", 0x1EB, 0, kOk},
        {"0x0x1", 0, 4, NumberFault::NotAUnit},
    };
    ExpectConversions(std::begin(cases), std::end(cases));
}

// The number and its scaling are checked separately: 9223372036854775807 fits by itself, so with K
// behind it the fault lies at the unit, position 20. 8388607T is 2^63 - 2^40 and fits; one more T
// makes exactly 2^63. After "$", E is read as a digit before units are considered, so "$1EiB" is
// 1E followed by the unknown unit "iB" at 4.
TEST(HostedConvertNumber, UnitsInPowersOf1024And1000InAnyLetterCase) {
    const Case cases[] = {
        {"1K", kKiB, 0, kOk},         {"1KiB", kKiB, 0, kOk},          {"1KB", 1000, 0, kOk},
        {"3m", 3 * kMiB, 0, kOk},     {"3MiB", 3 * kMiB, 0, kOk},      {"3mb", 3000000, 0, kOk},
        {"10G", 10 * kGiB, 0, kOk},   {"5Gib", 5 * kGiB, 0, kOk},      {"5gB", 5000000000, 0, kOk},
        {"2T", 2 * kTiB, 0, kOk},     {"2tIb", 2 * kTiB, 0, kOk},      {"2TB", 2000000000000, 0, kOk},
        {"1p", kPiB, 0, kOk},         {"1PIB", kPiB, 0, kOk},          {"1Pb", 1000000000000000, 0, kOk},
        {"7E", 7 * kEiB, 0, kOk},     {"7eib", 7 * kEiB, 0, kOk},      {"9EB", 9000000000000000000, 0, kOk},
        {"+4k", 4096, 0, kOk},        {"-1K", -1024, 0, kOk},          {"$1G", kGiB, 0, kOk},
        {"0x10K", 16384, 0, kOk},     {"0K", 0, 0, kOk},
        // Past the largest count once scaled: at the unit.
        {"8E", 0, 2, NumberFault::TooLarge},
        {"8388607T", 8388607 * kTiB, 0, kOk},
        {"8388608T", 0, 8, NumberFault::TooLarge},
        {"9223372036854775807K", 0, 20, NumberFault::TooLarge},
        {"$8000000000000000K", 0, 18, NumberFault::TooLarge},
        // What is no unit: the fault at its first character.
        {"10X", 0, 3, NumberFault::NotAUnit},
        {"10B", 0, 3, NumberFault::NotAUnit},
        {"10KK", 0, 3, NumberFault::NotAUnit},
        {"10KBB", 0, 3, NumberFault::NotAUnit},
        {"10Ki", 0, 3, NumberFault::NotAUnit},
        {"10KiBx", 0, 3, NumberFault::NotAUnit},
        {"10iB", 0, 3, NumberFault::NotAUnit},
        {"10 G", 0, 3, NumberFault::NotAUnit},
        {"10G ", 0, 3, NumberFault::NotAUnit},
        {"1e9", 0, 2, NumberFault::NotAUnit},
        {"$1EiB", 0, 4, NumberFault::NotAUnit},
    };
    ExpectConversions(std::begin(cases), std::end(cases));
}

// The digits after the point may not be dropped or held in floating point: the tiny fraction in
// the 1025 row still costs a whole byte. Rounding comes before the limit check, so
// 9223372036854775807.1 bytes is too large, with the fault at the unit.
TEST(HostedConvertNumber, AFractionBeforeAUnitIsExactAndRoundedUpToAByte) {
    const Case cases[] = {
        {"1.5G", 3 * (kGiB / 2), 0, kOk},
        {"0.25T", kTiB / 4, 0, kOk},
        {"2.75GB", 2750000000, 0, kOk},
        {".5K", 512, 0, kOk},
        {"1.K", 1024, 0, kOk},
        {"-1.5K", -1536, 0, kOk},
        {"0.001K", 2, 0, kOk},         // 1.024 bytes
        {"0.0001KB", 1, 0, kOk},       // 0.1 byte
        {"1.0000000000000000000000000001K", 1025, 0, kOk},
        {"0.000K", 0, 0, kOk},
        {"7.999999999999999999E", kMax, 0, kOk},  // 2^63 - 1.15...
        {"9.223372036854775807EB", kMax, 0, kOk},
        {"9.2233720368547758071EB", 0, 22, NumberFault::TooLarge},
        {"1.5", 0, 2, NumberFault::FractionWithoutUnit},
        {"1.", 0, 2, NumberFault::FractionWithoutUnit},
        {"1.5.5G", 0, 4, NumberFault::NotAUnit},
        {"1.5 G", 0, 4, NumberFault::NotAUnit},
        {"$1.5G", 0, 3, NumberFault::HexadecimalFraction},
        {"0x1.8G", 0, 4, NumberFault::HexadecimalFraction},
    };
    ExpectConversions(std::begin(cases), std::end(cases));
}

// Blanks, one sign and a hexadecimal prefix are passed over before the position is taken, so "
// -.%" fails at 3. A point needs a digit on at least one side: ".5K" and "1.K" convert, ".K" does
// not.
TEST(HostedConvertNumber, NoNumberWhereTheFirstDigitMustCome) {
    const Case cases[] = {
        {"", 0, 1, NumberFault::NoNumber},   {"  ", 0, 3, NumberFault::NoNumber},
        {"+", 0, 2, NumberFault::NoNumber},  {"0x", 0, 3, NumberFault::NoNumber},
        {"0xG", 0, 3, NumberFault::NoNumber}, {"K", 0, 1, NumberFault::NoNumber},
        {".", 0, 1, NumberFault::NoNumber},  {".K", 0, 1, NumberFault::NoNumber},
        {"%", 0, 1, NumberFault::NoNumber},  {" -.%", 0, 3, NumberFault::NoNumber},
        {"+-5", 0, 2, NumberFault::NoNumber}, {"G5", 0, 1, NumberFault::NoNumber},
    };
    ExpectConversions(std::begin(cases), std::end(cases));
}

// Value stays 0 for a good percent because the size of the whole is not known here; a caller must
// look at Percent before using Value, and get the bytes from PercentOf.
TEST(HostedConvertNumber, APercentAboveZeroAndAtMostAHundred) {
    for (const char* text : {"10%", "0.5%", "+5%", "100%", "100.000%", "5.%", "0.0000000000000000000001%",
                             "099.99%", " 1%"}) {
        const kova::ConvertedNumber r = kova::ConvertNumber(T(text));
        EXPECT_TRUE(r.Percent) << text;
        EXPECT_EQ(r.ErrorAt, 0) << text;
        EXPECT_EQ(r.Value, 0) << text;
        EXPECT_EQ(r.Fault, kOk) << text;
    }
    // Range faults point at the percent sign, even for a number too long for a ByteCount, which
    // without the sign would fail at its nineteenth digit. In "5%%" the whole tail is taken as one
    // unknown unit, so the fault is at the first sign.
    const Case refused[] = {
        {"0%", 0, 2, NumberFault::PercentOutOfRange},
        {"0.000%", 0, 6, NumberFault::PercentOutOfRange},
        {"-5%", 0, 3, NumberFault::PercentOutOfRange},
        {"-0%", 0, 3, NumberFault::PercentOutOfRange},
        {"100.001%", 0, 8, NumberFault::PercentOutOfRange},
        {"101%", 0, 4, NumberFault::PercentOutOfRange},
        {"99999999999999999999999%", 0, 24, NumberFault::PercentOutOfRange},
        {"$10%", 0, 4, NumberFault::HexadecimalFraction},
        {"0x10%", 0, 5, NumberFault::HexadecimalFraction},
        {"5%%", 0, 2, NumberFault::NotAUnit},
        {"5%K", 0, 2, NumberFault::NotAUnit},
        {"5K%", 0, 2, NumberFault::NotAUnit},
        {"10 %", 0, 3, NumberFault::NotAUnit},
    };
    ExpectConversions(std::begin(refused), std::end(refused));
}

// Near kMax the product with the percent exceeds 64 bits, yet the result must be exact. kMax is
// odd, so its half ends in .5 and rounds up to kMax / 2 + 1. Zero answers both a disk without size
// and a text that is no valid percent, so the result alone cannot tell them apart.
TEST(HostedPercentOf, ThePercentOfTheWholeRoundedUpToAByte) {
    const struct {
        const char* text;
        ByteCount whole, bytes;
    } cases[] = {
        {"10%", 1000, 100},
        {"10%", 1001, 101},
        {"0.5%", 8388608, 41944},  // 41943.04
        {"12.5%", 8, 1},
        {"33.333%", 3000, 1000},   // 999.99
        {"001%", 100, 1},
        {"12.34%", 999999, 123400},
        {"50%", kMax, kMax / 2 + 1},
        {"100%", kMax, kMax},
        {"100.00%", 7, 7},
        {"99.9999999999999999999%", kMax, kMax},
        {"0.0000000000000000001%", kMax, 1},
        // A disk of no size, or none at all; a text that is no percent.
        {"10%", 0, 0},
        {"10%", -1, 0},
        {"10", 1000, 0},
        {"-5%", 1000, 0},
        {"5%%", 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kova::PercentOf(T(c.text), c.whole), c.bytes) << c.text << " of " << c.whole;
}

}  // namespace
