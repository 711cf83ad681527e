// The directory total on the simulated PC: which entries it counts, which
// attributes it writes back and with what word, the clearing of the archive
// marks in the preview modes, the read-back that catches a drive ignoring
// the clear, and the saturation of a total past 2 GiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/directory_total.h"
#include "recording_pc.h"

namespace {

using kova::ClearCheck;
using kova::test::RecordingPc;
using Request = RecordingPc::Request;

kova::sim::Entry File(const std::string& name, int32_t size, uint8_t attr) {
    kova::sim::Entry e;
    e.name = name;
    e.size = size;
    e.attr = attr;
    e.time = 0x00210000;
    return e;
}

kova::sim::Machine Directory(std::vector<kova::sim::Entry> entries) {
    kova::sim::Machine m;
    m.drive.dirs.push_back({"\\", std::move(entries)});
    return m;
}

// Every kind of entry the scan meets or must not meet; 2048-byte clusters.
std::vector<kova::sim::Entry> Mixed() {
    return {
        File("OLD.TXT", 100, 0x20),
        File("HIDDEN.DAT", 5000, 0x22),
        File("RO.DOC", 3000, 0x21),      // read-only, archive
        File("SYSTEM.BIN", 5000, 0x24),
        File("SUBDIR", 0, 0x10),
        File("EMPTY.DAT", 0, 0x20),
        File("KOVA.EXE", 9000, 0x20),
        File("LABEL", 0, 0x08),
        File("PLAIN", 2049, 0x00),
    };
}

constexpr int32_t kMixedTotal = 2048 + 4096 + 0 + 4096;

struct Summing {
    RecordingPc os;
    kova::Program p;
    explicit Summing(std::vector<kova::sim::Entry> entries, char mode)
        : os(Directory(std::move(entries))), p(os) {
        p.ClusterSize = 2048;
        p.SetModeChar(mode);
    }
};

// Outside the preview modes every counted file gets its own byte back,
// read-only bit and archive bit included; hidden, system, directory and
// volume entries and the own file are neither counted nor written.
TEST(SumDirectory, OutsidePreviewWritesEachAttributeBackUnchanged) {
    for (const char mode : {'!', '#', '$', '?', '@', '\0'}) {
        Summing run(Mixed(), mode);
        const kova::DirectoryTotal total = kova::SumDirectory(run.p, ClearCheck::None);
        EXPECT_EQ(total.Bytes, kMixedTotal) << mode;
        EXPECT_EQ(total.Marks, kova::MarkWrite::Held);
        const std::vector<Request> expected = {
            {"OLD.TXT", 0x20}, {"RO.DOC", 0x21}, {"EMPTY.DAT", 0x20}, {"PLAIN", 0x00}};
        EXPECT_EQ(run.os.writes(), expected) << "mode '" << mode << "'";
        EXPECT_TRUE(run.os.reads().empty());
        for (const kova::sim::Entry& e : Mixed()) EXPECT_EQ(run.os.AttrOf(e.name), e.attr) << e.name;
    }
}

// In % and & the archive bit goes off on every counted file and on nothing
// else; the read-only bit stays.
TEST(SumDirectory, PreviewClearsTheArchiveBitOfEveryCountedFile) {
    for (const char mode : {'%', '&'}) {
        for (const ClearCheck check : {ClearCheck::None, ClearCheck::ReadBack}) {
            Summing run(Mixed(), mode);
            const kova::DirectoryTotal total = kova::SumDirectory(run.p, check);
            EXPECT_EQ(total.Bytes, kMixedTotal) << mode;
            EXPECT_EQ(total.Marks, kova::MarkWrite::Held);
            const std::vector<Request> expected = {
                {"OLD.TXT", 0x00}, {"RO.DOC", 0x01}, {"EMPTY.DAT", 0x00}, {"PLAIN", 0x00}};
            EXPECT_EQ(run.os.writes(), expected) << "mode '" << mode << "'";
            EXPECT_EQ(run.os.AttrOf("OLD.TXT"), 0x00);
            EXPECT_EQ(run.os.AttrOf("RO.DOC"), 0x01);
            EXPECT_EQ(run.os.AttrOf("HIDDEN.DAT"), 0x22);
            EXPECT_EQ(run.os.AttrOf("SYSTEM.BIN"), 0x24);
            EXPECT_EQ(run.os.AttrOf("KOVA.EXE"), 0x20);
        }
    }
}

// Only the exact name is the program's own; a host drive may hand over a
// lower-case or longer name, and that file counts.
TEST(SumDirectory, OwnFileIsKnownByItsExactName) {
    Summing run({File("kova.exe", 1, 0x20), File("KOVA.EX", 1, 0x20), File("KOVA.EXE.OLD", 1, 0x20)}, '!');
    EXPECT_EQ(kova::SumDirectory(run.p, ClearCheck::None).Bytes, 3 * 2048);
    EXPECT_EQ(run.os.writes().size(), 3u);
}

TEST(SumDirectory, NothingToCountWritesNothing) {
    Summing run({File("KOVA.EXE", 9000, 0x20), File("SUBDIR", 0, 0x10), File("IO.SYS", 40000, 0x27),
             File("SECRET", 100, 0x22)},
            '%');
    EXPECT_EQ(kova::SumDirectory(run.p, ClearCheck::ReadBack).Bytes, 0);
    EXPECT_TRUE(run.os.writes().empty());
    Summing empty({}, '!');
    EXPECT_EQ(kova::SumDirectory(empty.p, ClearCheck::None).Bytes, 0);
}

// A failed attribute write is not examined: the file still counts and the
// scan goes on.
TEST(SumDirectory, FailedWriteDoesNotStopTheScan) {
    std::vector<kova::sim::Entry> entries = {File("A.TXT", 10, 0x20), File("B.TXT", 10, 0x20),
                                             File("C.TXT", 10, 0x20)};
    entries[1].fail.setattr = 5;
    for (const char mode : {'!', '%'}) {
        Summing run(entries, mode);
        const kova::DirectoryTotal total = kova::SumDirectory(run.p, ClearCheck::None);
        EXPECT_EQ(total.Bytes, 3 * 2048) << mode;
        EXPECT_EQ(run.os.writes().size(), 3u) << mode;
    }
}

// With the read-back, a mark still there after the clear is reported and
// the scan goes on (the run then keeps its marks itself); a mark that
// cannot be read back stops the scan there and is named. Files that had no
// mark are not read back; without the read-back the scan trusts every write.
TEST(SumDirectory, ReadBackReportsMarksThatStayAndStopsAtOneUnread) {
    using kova::MarkWrite;
    const struct {
        const char* what;
        bool ignoredMarked, ignoredUnmarked, unreadableMarked, unreadableUnmarked;
        MarkWrite marks;
    } cases[] = {
        {"all hold", false, false, false, false, MarkWrite::Held},
        {"marked file ignores the write", true, false, false, false, MarkWrite::NotHeld},
        {"marked file cannot be read back", false, false, true, false, MarkWrite::ReadFailed},
        {"unmarked file ignores the write", false, true, false, false, MarkWrite::Held},
        {"unmarked file cannot be read", false, false, false, true, MarkWrite::Held},
    };
    for (const auto& c : cases) {
        std::vector<kova::sim::Entry> entries = {File("A.TXT", 10, 0x20), File("U.TXT", 10, 0x00),
                                                 File("B.TXT", 10, 0x21), File("C.TXT", 10, 0x20),
                                                 File("D.TXT", 10, 0x20)};
        entries[1].attrIgnored = c.ignoredUnmarked;
        entries[1].fail.getattr = c.unreadableUnmarked ? 5 : 0;
        entries[2].attrIgnored = c.ignoredMarked;
        entries[2].fail.getattr = c.unreadableMarked ? 5 : 0;
        // C.TXT and D.TXT lie behind B.TXT: their marks go only if the scan
        // gets past it.

        Summing run(entries, '&');
        const kova::DirectoryTotal total = kova::SumDirectory(run.p, ClearCheck::ReadBack);
        EXPECT_EQ(total.Marks, c.marks) << c.what;
        EXPECT_EQ(run.os.AttrOf("A.TXT"), 0x00) << c.what;
        if (c.marks != MarkWrite::ReadFailed) {
            EXPECT_EQ(total.Bytes, 5 * 2048) << c.what;
            EXPECT_EQ(run.os.AttrOf("D.TXT"), 0x00) << c.what;
            EXPECT_EQ(run.os.reads(), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"})) << c.what;
            EXPECT_EQ(run.os.AttrOf("B.TXT"), c.ignoredMarked ? 0x21 : 0x01) << c.what;
        } else {
            EXPECT_EQ(std::string(total.Name.data, total.Name.len), "B.TXT") << c.what;
            EXPECT_EQ(run.os.AttrOf("C.TXT"), 0x20) << "the scan went on past the unread mark: " << c.what;
            EXPECT_EQ(run.os.AttrOf("D.TXT"), 0x20) << c.what;
        }

        // The same drive without the read-back: every file counted, no stop.
        Summing trusting(entries, '&');
        const kova::DirectoryTotal trusted = kova::SumDirectory(trusting.p, ClearCheck::None);
        EXPECT_EQ(trusted.Marks, MarkWrite::Held) << c.what;
        EXPECT_EQ(trusted.Bytes, 5 * 2048) << c.what;
        EXPECT_TRUE(trusting.os.reads().empty()) << c.what;
    }
}

// Outside the preview modes there is nothing to read back.
TEST(SumDirectory, ReadBackOnlyInPreview) {
    std::vector<kova::sim::Entry> entries = {File("A.TXT", 10, 0x20)};
    entries[0].attrIgnored = true;
    Summing run(entries, '!');
    const kova::DirectoryTotal total = kova::SumDirectory(run.p, ClearCheck::ReadBack);
    EXPECT_EQ(total.Marks, kova::MarkWrite::Held);
    EXPECT_EQ(total.Bytes, 2048);
    EXPECT_TRUE(run.os.reads().empty());
}

TEST(SumDirectory, TotalStopsAt2147483647) {
    const struct {
        std::vector<int32_t> sizes;
        uint16_t cluster;
        int32_t total;
    } cases[] = {
        {{1500000000, 1500000000}, 2048, 2147483647},
        {{2147483647}, 2048, 2147483647},         // one file that cannot round up
        {{2147481600, 2047}, 2048, 2147483647},   // the last cluster passes the top
        {{2147481600, 2048}, 0, 2147483647},
        {{2147481600, 2047}, 0, 2147483647},      // unrounded sum of exactly the top
        {{1073741824, 1073741823}, 1, 2147483647},
        {{1073741824, 1073741823}, 2048, 2147483647},
        {{1073741824, 1073739776}, 2048, 2147481600},
        {{2147483647, 2147483647, 2147483647, 1}, 2048, 2147483647},
    };
    for (const auto& c : cases) {
        std::vector<kova::sim::Entry> entries;
        for (const int32_t size : c.sizes) entries.push_back(File("F" + std::to_string(entries.size()), size, 0x20));
        Summing run(entries, '!');
        run.p.ClusterSize = c.cluster;
        EXPECT_EQ(kova::SumDirectory(run.p, ClearCheck::None).Bytes, c.total) << c.sizes.size() << " files";
    }
}

}  // namespace
