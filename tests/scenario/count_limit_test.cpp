// The limits of the DOS-sized builds. The count of treated files is 16-bit:
// a run that reaches 32767 files ends as if its pass were complete, with
// code 0 and that count, instead of wrapping to a negative count. The
// passes keep a preview's marks for the 65,536 positions a FAT directory
// can have: a file to be marked past them ends the run with code 10.
#include <gtest/gtest.h>

#include <string>

#include "numbered.h"
#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"

namespace {

TEST(CountLimit, PreviewEndsAt32767Files) {
    kova::sim::Machine m;
    m.tail = "%$4000000";  // 64 MiB: every one of the 32768 files is needed
    m.program = "C:\\KOVA.EXE";
    m.stdoutKind = kova::sim::StdoutKind::File;
    m.drive.freeClusters = 0;
    m.drive.totalClusters = 65535;
    m.drive.sectorsPerCluster = 4;  // 2048-byte clusters: a drive of 128 MiB
    kova::sim::Directory root{"\\", {}};
    for (int i = 0; i < 32768; ++i) {
        kova::sim::Entry e;
        e.name = kova::tests::Numbered("F", i, ".DAT");
        e.size = 1;
        e.time = 0x00210000;  // 1 January 1980
        root.entries.push_back(e);
    }
    m.drive.dirs.push_back(std::move(root));
    kova::sim::SimPc pc(std::move(m));
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc);
    ASSERT_TRUE(outcome.exit.has_value());
    EXPECT_EQ(*outcome.exit, 0);
    const std::string& out = pc.stdoutBytes();
    const std::string last = ">>> 32767 file(s) could have been deleted [0].\r\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    EXPECT_EQ(out.find("F32767.DAT"), std::string::npos) << "the 32768th file was treated";
    for (const kova::sim::Entry& e : pc.machine().drive.dirs[0].entries) EXPECT_EQ(e.attr, 0x20) << e.name;
}

// 65,536 empty files, then the oldest at position 65,536 of the search.
TEST(MarkLimit, APreviewMarkPastTheLastPositionEndsThePassesWithCode10) {
    kova::sim::Machine m;
    m.tail = "%1";
    m.program = "C:\\KOVA.EXE";
    m.stdoutKind = kova::sim::StdoutKind::File;
    m.drive.freeClusters = 0;
    kova::sim::Directory root{"\\", {}};
    for (int i = 0; i < 65537; ++i) {
        kova::sim::Entry e;
        e.name = kova::tests::Numbered("F", i, ".DAT");
        e.time = 0x14210000;  // 1 January 1990
        root.entries.push_back(e);
    }
    root.entries.back().time = 0x00210000;  // 1 January 1980
    root.entries.back().size = 1;
    m.drive.dirs.push_back(std::move(root));
    kova::sim::SimPc pc(std::move(m));
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc, kova::simrun::EngineKind::Passes);
    EXPECT_EQ(outcome.exit, 10);
    const std::string& out = pc.stdoutBytes();
    const std::string last =
        " - F65536.DAT 2048 2048 (1980-1-1) [0:0:0]"
        ">>> Unknown error: file \"F65536.DAT\" could not be deleted [10].\r\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
