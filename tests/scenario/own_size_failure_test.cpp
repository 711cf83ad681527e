// A failing size query or close after the program's own file was opened is
// dropped like a failed open, whatever its code: the size query leaves the
// program's own bytes at 0, the close changes nothing, neither is reported,
// and the first file's access test does not find it: the run goes on.
#include <gtest/gtest.h>

#include "platform/fault/fault_platform.h"
#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"

namespace {

using kova::fault::Fault;
using kova::fault::Op;

struct OwnSizeFault {
    Op op;
    uint16_t code;
    const char* ownPart;  // how the summary's second line ends
};

// The test list shows a case as "size fails with 261".
void PrintTo(const OwnSizeFault& f, std::ostream* os) {
    *os << kova::fault::OpName(f.op) << " fails with " << f.code;
}

class OwnSizeFailure : public testing::TestWithParam<OwnSizeFault> {};

TEST_P(OwnSizeFailure, IsDroppedAndTheRunGoesOn) {
    kova::sim::Machine m;
    m.tail = "!";
    m.program = "C:\\KOVA.EXE";
    m.stdoutKind = kova::sim::StdoutKind::File;
    kova::sim::Entry own;
    own.name = "KOVA.EXE";
    own.size = 30000;
    kova::sim::Entry old;
    old.name = "OLD.TXT";
    old.size = 10;
    old.time = 0x14210000;  // 1 January 1990
    m.drive.dirs.push_back({"\\", {own, old}});
    kova::sim::SimPc pc(m);
    Fault fault;
    fault.ops = kova::fault::Only(GetParam().op);
    fault.code = GetParam().code;
    kova::fault::FaultPlatform platform(pc, fault);
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(platform);
    ASSERT_TRUE(outcome.exit.has_value());
    EXPECT_EQ(*outcome.exit, 0);
    EXPECT_NE(pc.stdoutBytes().find(GetParam().ownPart), std::string::npos) << pc.stdoutBytes();
    EXPECT_NE(pc.stdoutBytes().find(" - OLD.TXT 2048 2048 (1990-1-1) [0:0:0] - deleted (2048).\r\n"),
              std::string::npos)
        << pc.stdoutBytes();
    ASSERT_EQ(pc.machine().drive.dirs[0].entries.size(), 1u);
    EXPECT_EQ(pc.machine().drive.dirs[0].entries[0].name, "KOVA.EXE");
}

constexpr const char* kNoOwnBytes = ">>> 2048 are erasable.\r\n";
constexpr const char* kOwnBytes = ">>> 2048 are erasable and 30720 are taken by KOVA.EXE.\r\n";

INSTANTIATE_TEST_SUITE_P(Table, OwnSizeFailure,
                         testing::Values(OwnSizeFault{Op::Size, 152, kNoOwnBytes},
                                         OwnSizeFault{Op::Size, 5, kNoOwnBytes},
                                         OwnSizeFault{Op::Size, 0x105, kNoOwnBytes},
                                         OwnSizeFault{Op::Close, 6, kOwnBytes},
                                         OwnSizeFault{Op::Close, 0x200, kOwnBytes}));

}  // namespace
