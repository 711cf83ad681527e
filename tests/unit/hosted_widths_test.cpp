// The core as the Linux build compiles it (KOVA_HOSTED): 64-bit byte
// counts, long texts and the room for a preview's marks. The byte counts
// a Linux user types after "#" and "%" have hosted_number_conversion_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "console/number_text.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "disk/preview_marks.h"

namespace {

using kova::ByteCount;

static_assert(sizeof(ByteCount) == 8, "this test runs against the hosted core");

constexpr ByteCount kMax = INT64_MAX;
constexpr ByteCount kMin = INT64_MIN;
constexpr ByteCount kGiB = ByteCount{1} << 30;

std::string Str(const kova::Text& t) { return std::string(t.data, t.len); }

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
