// The byte count of # and %: decimal or "$" hexadecimal, an optional sign,
// leading blanks skipped, and the 1-based position of the first fault.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/number_conversion.h"

namespace {

constexpr uint16_t kAnyPosition = 0xFFFF;  // an error, wherever it is reported

TEST(ConvertNumber, ValuesAndErrorPositions) {
    const struct {
        const char* text;
        int32_t value;
        uint16_t errorAt;
    } cases[] = {
        // Nothing, or nothing where a digit must come: the position after
        // the text.
        {"", 0, 1},
        {"  ", 0, 3},
        {"+", 0, 2},
        {"-", 0, 2},
        {"$", 0, 2},
        {"+$", 0, 3},
        {"  -", 0, 4},
        // Decimal.
        {"0", 0, 0},
        {"-0", 0, 0},
        {"1", 1, 0},
        {"-5", -5, 0},
        {"+4096", 4096, 0},
        {"50000", 50000, 0},
        {"2147483647", 2147483647, 0},
        {"-2147483647", -2147483647, 0},
        {"0004096", 4096, 0},
        {"000000000002147483647", 2147483647, 0},
        {" 12", 12, 0},
        {"   +7", 7, 0},
        {"2147483648", 0, kAnyPosition},
        {"-2147483648", 0, kAnyPosition},  // the limit holds before the sign
        {"99999999999", 0, kAnyPosition},
        // The first character that is not a digit of the kind.
        {"12x", 0, 3},
        {"1.5", 0, 2},
        {"12 ", 0, 3},
        {"  1x", 0, 4},
        {"x", 0, 1},
        {"+-5", 0, 2},
        {"- 5", 0, 2},
        {"1A", 0, 2},
        {"4096$", 0, 5},
        // No units, no "0x", no fraction and no percent in the DOS
        // program: each is an error (code 3) at its first character.
        {"10K", 0, 3},
        {"5GB", 0, 2},
        {"5gb", 0, 2},
        {"5GiB", 0, 2},
        {"1E", 0, 2},
        {"0x10", 0, 2},
        {"1.5G", 0, 2},
        {"0.25T", 0, 2},
        {".5K", 0, 1},
        {"10%", 0, 3},
        {"0.5%", 0, 2},
        {"100%", 0, 4},
        {"%", 0, 1},
        // Hexadecimal.
        {"$1000", 4096, 0},
        {"+$1000", 4096, 0},
        {"$ff", 255, 0},
        {"$aBc", 0xABC, 0},
        {"$7FFFFFFF", 2147483647, 0},
        {"$80000000", -2147483647 - 1, 0},
        {"-$80000000", -2147483647 - 1, 0},
        {"$FFFFFFFF", -1, 0},
        {"-$FFFFFFFF", 1, 0},
        {"-$10", -16, 0},
        {"$000000001", 1, 0},
        {"$0000000000FFFFFFFF", -1, 0},
        {"$100000000", 0, kAnyPosition},
        {"$1G", 0, 3},
        {"$-5", 0, 2},
        {"$ 5", 0, 2},
        {"$$1", 0, 2},
        {" $10 ", 0, 5},
    };
    for (const auto& c : cases) {
        kova::Text text;
        text.Append(c.text, std::strlen(c.text));
        const kova::ConvertedNumber r = kova::ConvertNumber(text);
        EXPECT_EQ(r.Value, c.value) << '"' << c.text << '"';
        if (c.errorAt == kAnyPosition) {
            EXPECT_NE(r.ErrorAt, 0) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(r.ErrorAt, c.errorAt) << '"' << c.text << '"';
        }
    }
}

TEST(ConvertNumber, NoPercentInTheDosProgram) {
    kova::Text text;
    text.Append("10%");
    EXPECT_FALSE(kova::ConvertNumber(text).Percent);
    EXPECT_EQ(kova::PercentOf(text, 1000), 0);
}

}  // namespace
