// The phrase that says why the argument of "#" or "%" is refused: one for
// each fault, the part that is no unit quoted as a terminal may show it,
// and none for what the engine takes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/hosted/run/size_fault_text.h"

namespace kova::host {
namespace {

TEST(SizeFaultText, OnePhraseForEachFault) {
    const struct {
        const char* argument;
        const char* phrase;
    } cases[] = {
        {"5XB", "'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)"},
        {"10 G", "' G' is no unit (K, KiB, KB ... E, EiB, EB or %)"},
        {"1K\x1b[31m", "'K?[31m' is no unit (K, KiB, KB ... E, EiB, EB or %)"},
        {"", "no number"},
        {"G", "no number"},
        {"9223372036854775808", "the number is too large: more than 9223372036854775807 bytes"},
        {"8E", "the number is too large: more than 9223372036854775807 bytes"},
        // Every bit filled reads as two's complement: still no negative number.
        {"$8000000000000000", "the number is too large: more than 9223372036854775807 bytes"},
        {"0xFFFFFFFFFFFFFFFF", "the number is too large: more than 9223372036854775807 bytes"},
        {"-$1", "the number must be more than 0"},
        {"0%", "a percent must be more than 0 and at most 100"},
        {"100.5%", "a percent must be more than 0 and at most 100"},
        {"1.5", "a fraction needs a unit after it"},
        {"$1.5G", "a hexadecimal number takes no fraction and no %"},
        {"0", "the number must be more than 0"},
        {"-1.5K", "the number must be more than 0"},
        {"0.0K", "the number must be more than 0"},
        {"5G", ""},
        {"1.5GiB", ""},
        {"0.5%", ""},
        {"$1F400000", ""},
    };
    std::setlocale(LC_ALL, "C.UTF-8");
    for (const auto& c : cases) EXPECT_EQ(SizeFaultText(c.argument), c.phrase) << c.argument;
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kova::host
