// The limits' rules on given figures: which run is refused before anything
// goes and with which code, when the run may stop, where the brake stops
// it, and what the end says once it is measured.
#include "platform/hosted/run/limits.h"

#include <gtest/gtest.h>

#include <string>

#include "base/finish.h"

// The cases name only the options and figures they set; every other member
// has its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kova::host {
namespace {

// A fixed point in time that each RunLimits here is given as its clock, so the ages come out the
// same whenever the test runs.
constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kDay = 86'400;

// A small tmpfs: 4 MiB, 64 inodes of which 56 are free; the directory
// holds 600 KiB, of which the files that take part are 500 KiB and would
// free 5 inodes; three of them are older than a day.
LimitFacts Facts() {
    // The figures are chosen so that each limit has one value the run can reach and one it cannot.
    // A case that needs another file system changes a copy; a changed figure here moves the
    // expected code of many rows below.
    LimitFacts f;
    // A percent cap is taken of this figure: 5% of 4194304 bytes is about 205 KiB, which is under
    // the 600 KiB held and over the 100 KiB that must stay, so that case goes on.
    f.total = 4 << 20;
    f.totalInodes = 64;
    // With the 5 inodes the files can free, 61 is the most a run can reach: 61 is accepted, 62
    // asks too much of the files, and 65 is more than the 64 there are.
    f.freeInodes = 56;
    f.held = 600 << 10;
    // The difference to what is held, 100 KiB, stays whatever the run erases. A cap of 50K can
    // therefore not be met, while one of 200K can.
    f.heldReachable = 500 << 10;
    f.inodesReachable = 5;
    f.anyFile = true;
    f.oldest = kNow - 30 * kDay;
    // A count given as it is, not worked out from the oldest time above, so it stays 3 whichever
    // age a case asks for.
    f.olderCount = 3;
    f.fileSystem = "/mnt/small";
    return f;
}

// A free-space target: what the core counted, with its own verdict.
struct Target {
    std::string given;  // empty: none
    // The defaults stand for no target: nothing asked, 1 MiB free, and a verdict that there is
    // enough space. Only a limit can then make such a case go on.
    ByteCount asked = 0;
    ByteCount free = 1 << 20;
    uint8_t verdict = kFinishEnoughSpace;
};

// One row of the table: what the run is given, and the code and part of the reason it must answer
// with. Members left out of the options keep their defaults, so a row shows just what it sets.
struct Case {
    const char* what;
    LimitOptions options;
    Target target;
    int64_t minAge;
    LimitFacts facts;
    uint8_t code;
    const char* reasonHas;  // a part of the reason on standard error; "" for none
};

// Puts a case's target into the form Verdict takes. The limits come in by reference because the
// caller reads Reason() from the same object afterwards, and that reason belongs to this call.
uint8_t VerdictOf(const Case& c, RunLimits& limits) {
    TargetNote note;
    note.Asked = c.target.asked;
    // Negative where more is free than was asked: for "#1K" it is 1024 - 1048576 = -1047552. For
    // "#2M" it is 1 MiB still to free.
    note.ToFree = c.target.asked - c.target.free;
    return limits.Verdict(c.facts, c.target.free, note, c.target.verdict);
}

LimitFacts NoInodes() {
    LimitFacts f = Facts();
    // Both figures are 0 for a file system that keeps no inode count. An inode limit is then
    // refused as a bad value, not as one larger than the disk.
    f.totalInodes = f.freeInodes = 0;
    return f;
}

// Room for a file of that many bytes, rounded, beside a free-space target.
LimitFacts RoomFor(ByteCount bytes) {
    LimitFacts f = Facts();
    // The size comes from here alone; the name "big.iso" in the cases is used for the message and
    // need not exist.
    f.roomBytes = bytes;
    return f;
}

LimitFacts NothingOld() {
    LimitFacts f = Facts();
    // The oldest time stays 30 days back, so the answer that nothing needs doing has to come from
    // the count.
    f.olderCount = 0;
    return f;
}

// Takes each row through Verdict once and compares the code. A start mark is the case to read
// closely: with 600 KiB held and a cap of 200K, a mark of 700K is not crossed and the run ends
// with enough space, although the cap is exceeded; a mark of 550K is crossed and the run goes on.
TEST(Limits, EachRunIsRefusedOrGoesOnBeforeAnythingIsErased) {
    const Case cases[] = {
        {"a cap the directory is under", {.maxSize = "1M"}, {}, 0, Facts(), kFinishEnoughSpace, ""},
        {"a cap to reach", {.maxSize = "200K"}, {}, 0, Facts(), kFinishDone, ""},
        {"a cap the files that take part cannot meet (100 KiB stay)", {.maxSize = "50K"}, {}, 0, Facts(),
         kFinishLargerThanDirectory, "--max-size=50K: the files that take part cannot meet it"},
        {"a cap as a percent of the file system", {.maxSize = "5%"}, {}, 0, Facts(), kFinishDone, ""},
        {"more inodes than the file system has", {.freeInodes = "65"}, {}, 0, Facts(), kFinishLargerThanDisk,
         "--free-inodes=65: asks more than the file system at \"/mnt/small\""},
        {"inodes the files that take part cannot free (56 + 5)", {.freeInodes = "62"}, {}, 0, Facts(),
         kFinishLargerThanDirectory, "--free-inodes=62"},
        {"inodes they can free", {.freeInodes = "61"}, {}, 0, Facts(), kFinishDone, ""},
        {"inodes as a percent (10 % of 64, rounded up: 7)", {.freeInodes = "10%"}, {}, 0, Facts(),
         kFinishEnoughSpace, ""},
        {"inodes where the file system counts none", {.freeInodes = "10"}, {}, 0, NoInodes(), kFinishBadSpace,
         "the file system at \"/mnt/small\" counts no inodes"},
        {"an age with files older", {.olderThan = "1d"}, {}, 0, Facts(), kFinishDone, ""},
        {"an age with nothing older", {.olderThan = "1d"}, {}, 0, NothingOld(), kFinishEnoughSpace, ""},
        {"an age not above --min-age", {.olderThan = "2d"}, {}, 2 * kDay, Facts(), kFinishBadSpace,
         "must be more than --min-age"},
        {"an age above --min-age", {.olderThan = "3d"}, {}, 2 * kDay, Facts(), kFinishDone, ""},
        {"no age at all", {.olderThan = "3 days"}, {}, 0, Facts(), kFinishBadSpace, "is no age"},
        {"a cap that is no size", {.maxSize = "5XB"}, {}, 0, Facts(), kFinishBadSpace, "--max-size=5XB: "},
        {"a cap of 0", {.maxSize = "0"}, {}, 0, Facts(), kFinishBadSpace, "must be more than 0"},
        {"a start mark above the cap, not crossed", {.maxSize = "200K", .startAbove = "700K"}, {}, 0, Facts(),
         kFinishEnoughSpace, ""},
        {"a start mark above the cap, crossed", {.maxSize = "200K", .startAbove = "550K"}, {}, 0, Facts(),
         kFinishDone, ""},
        {"a start mark below its cap", {.maxSize = "200K", .startAbove = "100K"}, {}, 0, Facts(), kFinishBadSpace,
         "is below --max-size=200K"},
        {"a start mark without its cap", {.startAbove = "100K"}, {}, 0, Facts(), kFinishBadSpace,
         "needs --max-size"},
        {"a free-space mark without a free-space target", {.maxSize = "200K", .startBelow = "1M"}, {}, 0, Facts(),
         kFinishBadSpace, "needs a free-space target"},
        {"a free-space mark above its target", {.startBelow = "3M"}, {"#2M", 2 << 20, 1 << 20, kFinishDone}, 0,
         Facts(), kFinishBadSpace, "the run would start with its target met"},
        {"a free-space mark not crossed", {.startBelow = "1M"}, {"#2M", 2 << 20, 1 << 20, kFinishDone}, 0, Facts(),
         kFinishEnoughSpace, ""},
        {"a free-space mark crossed", {.startBelow = "2M"}, {"#2M", 2 << 20, 1 << 20, kFinishDone}, 0, Facts(),
         kFinishDone, ""},
        {"an inode mark not crossed", {.freeInodes = "60", .startInodesBelow = "50"}, {}, 0, Facts(),
         kFinishEnoughSpace, ""},
        {"an inode mark above its limit", {.freeInodes = "50", .startInodesBelow = "60"}, {}, 0, Facts(),
         kFinishBadSpace, "the run would start with its limit met"},
        // A free-space target that holds does not end a run whose other
        // limit does not; one beyond the disk does, marked or not.
        {"free space held, cap not", {.maxSize = "200K"}, {"#1K", 1024, 1 << 20, kFinishEnoughSpace}, 0, Facts(),
         kFinishDone, ""},
        {"free space beyond the disk", {.maxSize = "1M"}, {"#5M", 5 << 20, 1 << 20, kFinishLargerThanDisk}, 0,
         Facts(), kFinishLargerThanDisk, "#5M"},
        {"free space the files cannot free", {.maxSize = "200K"}, {"#2M", 2 << 20, 1 << 20, kFinishLargerThanDirectory},
         0, Facts(), kFinishLargerThanDirectory, "#2M"},
        // Room for a file larger than the file system is beyond it, as "$"
        // is, however much is free already.
        {"room for more than the file system", {.roomFor = "big.iso"}, {"#1K", 1024, 1 << 20, kFinishEnoughSpace},
         0, RoomFor(5 << 20), kFinishLargerThanDisk, "--room-for=big.iso: asks more than the file system"},
        {"room the files cannot make", {.roomFor = "big.iso"}, {"#1K", 1024, 1 << 20, kFinishEnoughSpace}, 0,
         RoomFor(2 << 20), kFinishLargerThanDirectory, "--room-for=big.iso: the files that take part cannot"},
        {"room there is", {.roomFor = "big.iso"}, {"#1K", 1024, 1 << 20, kFinishEnoughSpace}, 0, RoomFor(1 << 20),
         kFinishEnoughSpace, ""},
        {"a brake alone", {.maxDelete = "3"}, {}, 0, Facts(), kFinishBadSpace, "steer a run that has a limit"},
        {"a brake that is no number", {.maxSize = "200K", .maxDelete = "three"}, {}, 0, Facts(), kFinishBadSpace,
         "--max-delete=three: is no number of files"},
        {"a brake on a free-space target", {.maxDelete = "3"}, {"#2M", 2 << 20, 1 << 20, kFinishDone}, 0, Facts(),
         kFinishDone, ""},
    };
    for (const Case& c : cases) {
        // A new object for each row, since Verdict leaves its reason and its starting figures in
        // it.
        RunLimits limits(c.options, c.target.given, c.minAge, kNow);
        // The verdict has to be asked before the reason is read below. A failed check here does
        // not end the loop, so the other rows are still tried.
        EXPECT_EQ(VerdictOf(c, limits), c.code) << c.what;
        // An empty text means that the reason is not checked, not that it has to be empty.
        if (*c.reasonHas == '\0') continue;
        EXPECT_NE(limits.Reason().find(c.reasonHas), std::string::npos) << c.what << ": " << limits.Reason();
    }
}

// With no option set the object must be transparent: the core's verdict and its count pass
// through, and nothing is added to the output.
TEST(Limits, WithoutAnyEveryAnswerIsTheCoreTargetsOwn) {
    // A free-space target is given, and still the limits are not active: the core answers for that
    // target alone.
    RunLimits limits({}, "#1M", 0, kNow);
    EXPECT_FALSE(limits.Active());
    // The free space of 0 and the empty note do not fit most of these codes. Each code comes back
    // as it went in all the same, which shows that it is not worked out again.
    for (uint8_t v : {kFinishDone, kFinishEnoughSpace, kFinishLargerThanDisk, kFinishLargerThanDirectory})
        EXPECT_EQ(limits.Verdict(Facts(), 0, TargetNote{}, v), v);
    // The first argument is the core's own count, handed back here.
    EXPECT_TRUE(limits.Hold(true, false));
    // At a group's end the answer is no even where the core's count holds, because there is no
    // limit to stop for.
    EXPECT_FALSE(limits.Hold(true, true));
    EXPECT_FALSE(limits.Hold(false, false));
    EXPECT_TRUE(limits.Lines(LimitStage::Summary).empty());
    EXPECT_EQ(limits.Words(kFinishEnoughSpace, 0, false), "");
}

// Erases are fed in by hand and Hold is asked after each. Held bytes go from 600 to 500 to 400 KiB
// and free inodes from 56 to 57 to 58, so both limits are met by the same erase.
TEST(Limits, TheRunStopsOnceEveryLimitHoldsAndWithWholeGroupsOnlyAtAGroupsEnd) {
    for (const bool whole : {false, true}) {
        RunLimits limits({.maxSize = "400K", .freeInodes = "58", .wholeGroups = whole}, "", 0, kNow);
        // Verdict also takes in the starting figures that Erased then counts from, so it has to
        // come first. The assertion ends the test where the run would not go on, as the later
        // answers would mean nothing.
        ASSERT_EQ(limits.Verdict(Facts(), 1 << 20, TargetNote{}, kFinishEnoughSpace), kFinishDone);
        // The first argument is what the directory and the file system get back, which the limits
        // count. The second is the size the brake counts.
        limits.Erased({.held = 100 << 10, .inodes = 1}, 100 << 10);
        EXPECT_FALSE(limits.Hold(true, false)) << "500 KiB held, 57 inodes free";
        // A name whose inode keeps another name here takes nothing off and
        // frees no inode.
        limits.Erased({.held = 0, .inodes = 0}, 100 << 10);
        EXPECT_FALSE(limits.Hold(true, false));
        limits.Erased({.held = 100 << 10, .inodes = 1}, 100 << 10);
        // Both limits are met exactly, 400 KiB at a cap of 400K and 58 inodes of 58 asked, and
        // that is enough. Only the wish for whole groups keeps the run going until the group ends.
        EXPECT_EQ(limits.Hold(true, false), !whole) << "400 KiB held, 58 free, within a group";
        EXPECT_TRUE(limits.Hold(true, true));
    }
    RunLimits age({.olderThan = "1d"}, "", 0, kNow);
    ASSERT_EQ(age.Verdict(Facts(), 1 << 20, TargetNote{}, kFinishEnoughSpace), kFinishDone);
    // Hold is asked before each erase, with 3, 2 and 1 older files left, and has to say no each
    // time. After the loop the count is 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(age.Hold(true, false)) << i;
        age.Erased({.held = 4096, .inodes = 1, .older = true}, 4096);
    }
    EXPECT_TRUE(age.Hold(true, false));
    // The free-space target by the core's count, only where it takes part.
    RunLimits free({.maxSize = "1M"}, "#2M", 0, kNow);
    TargetNote note;
    note.Asked = 2 << 20;
    note.ToFree = 1 << 20;
    ASSERT_EQ(free.Verdict(Facts(), 1 << 20, note, kFinishDone), kFinishDone);
    // The cap of 1M is already met by the 600 KiB held, so the core's count in the first argument
    // decides alone.
    EXPECT_FALSE(free.Hold(false, false));
    EXPECT_TRUE(free.Hold(true, false));
}

// BrakeStops is asked before an erase and Erased told after it. The run stops where what is gone
// plus what would go is more than the brake allows; reaching it exactly is allowed.
TEST(Limits, TheBrakeStopsBeforeTheEraseThatWouldPassIt) {
    RunLimits count({.maxSize = "200K", .maxDelete = "2"}, "", 0, kNow);
    ASSERT_EQ(count.Verdict(Facts(), 0, TargetNote{}, kFinishEnoughSpace), kFinishDone);
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(count.BrakeStops(1, 4096, "f")) << i;
        // Nothing is taken off the held bytes, so the cap stays unmet and only the brake's own
        // counts of files and bytes move.
        count.Erased({}, 4096);
    }
    // Two files are gone and 2 + 1 is more than 2. The name given here is kept for the line that
    // tells where the run stopped.
    EXPECT_TRUE(count.BrakeStops(1, 4096, "third"));
    ASSERT_EQ(count.Lines(LimitStage::Brake).size(), 1u);
    EXPECT_EQ(count.Lines(LimitStage::Brake)[0],
              ">>> The brake --max-delete=2 stops the run before \"third\", at 2 file(s) and 8192 bytes.");
    EXPECT_EQ(count.Words(kFinishBrake, 2, false), ">>> 2 file(s) deleted, stopped by the brake ");
    // The last argument marks a preview, which speaks of what could have been deleted.
    EXPECT_EQ(count.Words(kFinishBrake, 2, true), ">>> 2 file(s) could have been deleted, stopped by the brake ");

    RunLimits bytes({.maxSize = "200K", .maxDeleteBytes = "10K"}, "", 0, kNow);
    ASSERT_EQ(bytes.Verdict(Facts(), 0, TargetNote{}, kFinishEnoughSpace), kFinishDone);
    // Asking adds nothing to the count. If these 10 KiB were added, the 2 KiB asked for below
    // would be stopped too.
    EXPECT_FALSE(bytes.BrakeStops(1, 10 << 10, "all of it"));
    bytes.Erased({}, 8 << 10);
    // 8 KiB are gone, and 8 + 2 is exactly the 10 KiB allowed.
    EXPECT_FALSE(bytes.BrakeStops(1, 2 << 10, "to the byte"));
    EXPECT_TRUE(bytes.BrakeStops(1, 4 << 10, "one block more"));
    // A whole group is weighed at once: three files where one more may go.
    RunLimits group({.maxSize = "200K", .maxDelete = "2", .wholeGroups = true}, "", 0, kNow);
    ASSERT_EQ(group.Verdict(Facts(), 0, TargetNote{}, kFinishEnoughSpace), kFinishDone);
    group.Erased({}, 4096);
    // One file is gone, so a group of two makes 3 where 2 are allowed, and none of it may start.
    EXPECT_TRUE(group.BrakeStops(2, 8192, "g"));
    // 1 + 1 fits. The refusal just before does not stick: each question is weighed afresh against
    // what is gone.
    EXPECT_FALSE(group.BrakeStops(1, 8192, "g"));
}

// Reached sets the figures that Lines, Words and Json then report, so it is called before them.
// Here the count and the disk disagree, and the measured figures have to win.
TEST(Limits, TheEndSaysWhichLimitsHoldAsMeasured) {
    RunLimits limits({.maxSize = "400K", .olderThan = "1d", .freeInodes = "58"}, "", 0, kNow);
    ASSERT_EQ(limits.Verdict(Facts(), 1 << 20, TargetNote{}, kFinishEnoughSpace), kFinishDone);
    // By count this leaves 300 KiB held, 59 inodes free and no older file.
    for (int i = 0; i < 3; ++i) limits.Erased({.held = 100 << 10, .inodes = 1, .older = true}, 100 << 10);
    // By count every limit holds; on the disk an inode is still held open.
    MeasuredAfter after;
    after.held = 300 << 10;
    after.freeInodes = 58 - 1;
    after.olderLeft = 0;
    // One limit missed is enough for a no: 57 inodes are free where 58 are asked, though the cap
    // and the age hold.
    EXPECT_FALSE(limits.Reached(after, true, false));
    const auto lines = limits.Lines(LimitStage::End);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], ">>> Limit --max-size=400K holds: 307200 bytes held, measured.");
    EXPECT_EQ(lines[1], ">>> Limit --older-than=1d holds: 0 file(s) older left, measured.");
    EXPECT_EQ(lines[2], ">>> Limit --free-inodes=58 is not reached: 57 inodes free, measured.");
    // Names only the limit that was missed, not the two that hold.
    EXPECT_EQ(limits.Words(kFinishTargetNotReached, 3, false),
              ">>> 3 file(s) deleted, --free-inodes=58 not reached ");
    const std::string json = limits.Json(true);
    EXPECT_NE(json.find("{\"limit\":\"free_inodes\",\"given\":\"--free-inodes=58\",\"asked\":58,\"before\":56,"
                        "\"takes_part\":true,\"start_mark\":null,\"after\":57,\"measured\":true,\"reached\":false}"),
              std::string::npos)
        << json;
    // A preview counts: what it would erase meets every limit.
    EXPECT_TRUE(limits.Reached(MeasuredAfter{}, true, true));
    // The empty figures passed to the preview are not used. The 59 is the 56 inodes at the start
    // plus the 3 counted as erased, and the line replaces the measured one from before.
    EXPECT_EQ(limits.Lines(LimitStage::End)[2], ">>> Limit --free-inodes=58 would hold: 59 inodes free, counted.");
}

// A size with a plain letter counts in powers of 1024 and one with "B" after it in powers of 1000,
// so 1.5K is 1536 and 5GB is 5000000000. A percent is rounded up: 10% of 4194304 is 419430.4 and
// gives 419431.
TEST(Limits, SizesReadAsTheModesDoAndAPercentIsOfTheWhole) {
    const struct {
        const char* text;
        ByteCount value;  // -1: refused
    } cases[] = {
        {"64G", int64_t{64} << 30}, {"1.5K", 1536}, {"5GB", 5'000'000'000}, {"10%", 419431},
        {"0x10", 16},              {"0", -1},      {"5XB", -1},             {"101%", -1},
        {"-5", -1},                {"", -1},
    };
    for (const auto& c : cases) {
        ByteCount value = 0;
        std::string fault;
        const bool read = ParseLimitSize(c.text, 4'194'304, value, fault);
        EXPECT_EQ(read, c.value >= 0) << c.text;
        // The value is compared only where the text was read; for a refused text nothing is asked
        // of it.
        EXPECT_EQ(read ? value : -1, c.value) << c.text;
        // A fault has to be given exactly when the text is refused, so a caller can rely on having
        // something to print.
        EXPECT_EQ(fault.empty(), read) << c.text;
    }
}

}  // namespace
}  // namespace kova::host
