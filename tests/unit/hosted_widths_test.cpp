// The core as the Linux build compiles it (KOVA_HOSTED): 64-bit byte
// counts, long texts, the byte counts a Linux user types after "#" and "%"
// (decimal up to the 64-bit maximum, "$" or "0x" hexadecimal, a K, M, G or
// T suffix in powers of 1024), and the room for a preview's marks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "console/number_text.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "disk/preview_marks.h"
#include "engine/number_conversion.h"

namespace {

using kova::ByteCount;

static_assert(sizeof(ByteCount) == 8, "this test runs against the hosted core");

constexpr ByteCount kMax = INT64_MAX;
constexpr ByteCount kMin = INT64_MIN;
constexpr ByteCount kGiB = ByteCount{1} << 30;

std::string Str(const kova::Text& t) { return std::string(t.data, t.len); }

kova::Text T(const char* s) {
    kova::Text t;
    t.Append(s, std::strlen(s));
    return t;
}

TEST(HostedLongToText, DigitsOfTheWholeRange) {
    const struct {
        ByteCount value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {2147483648, "2147483648"},
        {5 * kGiB, "5368709120"},
        {kMax, "9223372036854775807"},
        {-kMax, "-9223372036854775807"},
        {kMin, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(kova::LongToText(c.value)), c.text) << c.text;
}

TEST(HostedConvertNumber, DecimalHexadecimalAndSuffixes) {
    constexpr uint16_t kAny = 0xFFFF;
    const struct {
        const char* text;
        ByteCount value;
        uint16_t errorAt;
    } cases[] = {
        {"3000000000", 3000000000, 0},
        {"9223372036854775807", kMax, 0},
        {"9223372036854775808", 0, kAny},
        {"10G", 10 * kGiB, 0},
        {"10g", 10 * kGiB, 0},
        {"1K", 1024, 0},
        {"3m", 3 << 20, 0},
        {"2T", ByteCount{2} << 40, 0},
        {"+4k", 4096, 0},
        {"-1K", -1024, 0},
        {"8388607T", ByteCount{8388607} << 40, 0},
        {"8388608T", 0, 8},  // past the largest count once scaled
        {"$FFFFFFFF", 4294967295, 0},
        {"$7FFFFFFFFFFFFFFF", kMax, 0},
        {"$8000000000000000", kMin, 0},
        {"$10000000000000000", 0, kAny},
        {"0x1000", 4096, 0},
        {"0X1f", 31, 0},
        {"0x10K", 16384, 0},
        {"-0x10", -16, 0},
        {"$1G", kGiB, 0},
        {"0x", 0, 3},
        {"0xG", 0, 0},  // a suffix with no digits: 0, refused as not positive
        {"10GB", 0, 3},
        {"10KK", 0, 3},
        {"1.5G", 0, 2},
        {"10 G", 0, 3},
        {"10X", 0, 3},
        {"0x0x1", 0, 4},
    };
    for (const auto& c : cases) {
        const kova::ConvertedNumber r = kova::ConvertNumber(T(c.text));
        EXPECT_EQ(r.Value, c.value) << '"' << c.text << '"';
        if (c.errorAt == kAny)
            EXPECT_NE(r.ErrorAt, 0) << '"' << c.text << '"';
        else
            EXPECT_EQ(r.ErrorAt, c.errorAt) << '"' << c.text << '"';
    }
}

TEST(HostedByteCounts, SumsAndRoundingStopAtTheLargestCount) {
    EXPECT_EQ(kova::SaturatingAdd(kMax - 1, 5), kMax);
    EXPECT_EQ(kova::SaturatingAdd(3 * kGiB, 3 * kGiB), 6 * kGiB);  // past 32 bits, no wrap
    EXPECT_EQ(kova::SaturatingSub(kMin + 1, 5), kMin);
    EXPECT_EQ(kova::RoundUpToCluster(4096, 5 * kGiB + 1), 5 * kGiB + 4096);
    EXPECT_FALSE(kova::RoundUpOverflows(4096, kMax - 4095 - kMax % 4096));
    EXPECT_TRUE(kova::RoundUpOverflows(4096, kMax - 1));
    EXPECT_EQ(kova::RoundUpToCluster(4096, kMax - 1), kMax);
}

TEST(HostedText, HoldsAPathOfPathMaxAndALongName) {
    kova::Text t(">>> Default directory : Z:");
    const std::string path(4096, 'p');
    t.Append(path.data(), path.size());
    t.Append(" uses 9223372036854775807 bytes, ");
    EXPECT_EQ(t.len, 26 + 4096 + 33);
    kova::Text full;
    const std::string huge(kova::Text::kMax + 100, 'x');
    full.Append(huge.data(), huge.size());
    EXPECT_EQ(full.len, kova::Text::kMax);  // cut, never overflowed
}

// Where the memory for one read runs out, a Linux preview makes its passes
// with marks for far more files than a DOS directory can hold.
TEST(HostedPreviewMarks, KeepMarksPastEveryPositionOfADosDirectory) {
    const auto marks = std::make_unique<kova::PreviewMarks>();
    for (const uint32_t p : {65535u, 65536u, 1000000u, (1u << 26) - 1}) {
        EXPECT_TRUE(marks->Remember(p)) << p;
        EXPECT_TRUE(marks->Marked(p)) << p;
    }
    EXPECT_FALSE(marks->Marked(65537u));
    EXPECT_FALSE(marks->Remember(1u << 26));
}

}  // namespace
