// The sizes of "#" and "%" in whole runs on a tmpfs of a known size: every
// form asks for what it says, rounded up to whole blocks, a percent of the
// size the summary shows, and a percent target erases until that much is
// free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_support.h"
#include "numbered.h"

namespace kova::hosttest {
namespace {

using tests::Numbered;

// The figures of ">>> N bytes must be freed to have M free.", -1 each when
// the line is not there.
struct TargetLine {
    long long toFree = -1, asked = -1;
};
TargetLine TargetLineOf(const std::string& out) {
    const std::string middle = " bytes must be freed to have ";
    const size_t at = out.find(middle);
    if (at == std::string::npos) return {};
    const size_t begin = out.rfind(">>> ", at);
    return {std::stoll(out.substr(begin + 4)), std::stoll(out.substr(at + middle.size()))};
}

long long Blocks(long long bytes, long long cluster) { return (bytes + cluster - 1) / cluster * cluster; }

TEST(HostSize, EveryFormAsksForWhatItSaysInWholeBlocks) {
    TempDir dir(8 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("a", 10, Utc(1990, 1, 1));
    const DriveFigures f = FiguresOf(dir.path());
    const long long total = f.total, c = f.cluster;
    const struct {
        const char* mode;
        long long bytes;  // before the rounding to whole blocks
    } cases[] = {
        {"%10%", (total + 9) / 10},
        {"%0.5%", (total * 5 + 999) / 1000},
        {"%100%", total},
        {"%33.3333%", (total * 333333 + 999999) / 1000000},
        {"%1.5M", 3 << 19},
        {"%2MiB", 2 << 20},
        {"%3mb", 3000000},
        {"%0.25m", 1 << 18},
        {"%1K", 1024},
        {"%0x100001", 0x100001},
        {"%$100000", 0x100000},
        {"%5000", 5000},
        {"%9M", 9 << 20},  // more than the whole file system: code 8, whatever is free
    };
    for (const auto& k : cases) {
        const RunResult r = RunKova(dir.path(), {k.mode});
        const TargetLine line = TargetLineOf(r.out);
        EXPECT_EQ(line.asked, Blocks(k.bytes, c)) << k.mode << "\n" << r.out;
        const long long rest = Blocks(k.bytes, c) - f.free;  // beyond the free space; "a" holds one block
        EXPECT_EQ(line.toFree, rest < 0 ? 0 : rest) << k.mode;
        const int exit = Blocks(k.bytes, c) > total ? 8 : rest <= 0 ? 2 : rest <= c ? 0 : 9;
        EXPECT_EQ(r.exit, exit) << k.mode << "\n" << r.out;
    }
    for (const char* mode : {"#5XB", "#0%", "#100.1%", "#1.5", "#$1.5G", "#8E", "#1e9", "#10 %"}) {
        const RunResult r = RunKova(dir.path(), {mode});
        EXPECT_EQ(r.exit, 3) << mode;
        EXPECT_EQ(TargetLineOf(r.out).asked, -1) << mode;
    }
    EXPECT_TRUE(dir.Exists("a"));
}

TEST(HostSize, APercentTargetErasesUntilThatMuchOfTheFileSystemIsFree) {
    TempDir dir(8 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    for (int i = 0; i < 6; ++i) dir.File(Numbered("f", i), 1000000, Utc(1990 + i, 1, 1));
    const DriveFigures before = FiguresOf(dir.path());
    ASSERT_LT(before.free, before.total / 2);  // six of the eight MiB are taken
    const RunResult r = RunKova(dir.path(), {"#50%"});
    EXPECT_EQ(r.exit, 0) << r.out;
    const DriveFigures after = FiguresOf(dir.path());
    EXPECT_GE(after.free, Blocks((before.total + 1) / 2, before.cluster)) << r.out;
    // Only as many of the oldest as that took: one file fewer would not do.
    const size_t left = dir.Names().size();
    EXPECT_LT(after.free - Blocks(1000000, before.cluster), Blocks((before.total + 1) / 2, before.cluster));
    EXPECT_EQ(dir.Names().front(), Numbered("f", 6 - left));
    EXPECT_EQ(RunKova(dir.path(), {"#50%"}).exit, 2);
}

}  // namespace
}  // namespace kova::hosttest
