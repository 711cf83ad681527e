// The directory total on the simulated PC: which entries it counts (by the
// attribute byte, whatever the search returned), that it writes no
// attribute in any mode, and the saturation of a total past 2 GiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/directory_total.h"
#include "numbered.h"
#include "recording_pc.h"

namespace {

using kova::test::RecordingPc;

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
        File("HS.SYS", 7000, 0x27),
    };
}

constexpr int32_t kMixedTotal = 2048 + 4096 + 0 + 4096;

struct Summing {
    RecordingPc os;
    kova::Program p;
    Summing(std::vector<kova::sim::Entry> entries, char mode, bool searchIgnoresMask = false)
        : os(Directory(std::move(entries)), searchIgnoresMask), p(os) {
        p.ClusterSize = 2048;
        p.SetMode(mode);
    }
};

// In every mode, the preview modes included, ordinary files other than the
// program's own are counted, read-only ones too, and every attribute byte
// stays as it was. Hidden, system, directory and volume entries stay out also
// on a drive whose searches return them whatever the mask.
TEST(SumDirectory, CountsOrdinaryFilesAndWritesNothing) {
    for (const bool searchIgnoresMask : {false, true}) {
        for (const char mode : {'!', '#', '$', '%', '&', '?', '@', '\0'}) {
            Summing run(Mixed(), mode, searchIgnoresMask);
            EXPECT_EQ(kova::SumDirectory(run.p), kMixedTotal) << mode << searchIgnoresMask;
            for (const kova::sim::Entry& e : Mixed()) EXPECT_EQ(run.os.AttrOf(e.name), e.attr) << e.name;
        }
    }
}

// Only the exact name is the program's own; a host drive may hand over a
// lower-case or longer name, and that file counts.
TEST(SumDirectory, OwnFileIsKnownByItsExactName) {
    Summing run({File("kova.exe", 1, 0x20), File("KOVA.EX", 1, 0x20), File("KOVA.EXE.OLD", 1, 0x20)}, '!');
    EXPECT_EQ(kova::SumDirectory(run.p), 3 * 2048);
}

TEST(SumDirectory, NothingToCountGivesZero) {
    Summing run({File("KOVA.EXE", 9000, 0x20), File("SUBDIR", 0, 0x10), File("IO.SYS", 40000, 0x27),
                 File("SECRET", 100, 0x22)},
                '%', true);
    EXPECT_EQ(kova::SumDirectory(run.p), 0);
    Summing empty({}, '!');
    EXPECT_EQ(kova::SumDirectory(empty.p), 0);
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
        for (const int32_t size : c.sizes) entries.push_back(File(kova::tests::Numbered("F", entries.size()), size, 0x20));
        Summing run(entries, '!');
        run.p.ClusterSize = c.cluster;
        EXPECT_EQ(kova::SumDirectory(run.p), c.total) << c.sizes.size() << " files";
    }
}

}  // namespace
