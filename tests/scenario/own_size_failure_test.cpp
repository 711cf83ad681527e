// A failing size query or close after the program's own file was opened is
// not expected: the process ends at once with the failure's code, and no
// final report. The exit code is 8-bit, so a code that would lose its high
// bits (and might read as success) ends as 255.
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
    int exit;
};

// The test list shows a case as "size fails with 256, exit 255".
void PrintTo(const OwnSizeFault& f, std::ostream* os) {
    *os << kova::fault::OpName(f.op) << " fails with " << f.code << ", exit " << f.exit;
}

class OwnSizeFailure : public testing::TestWithParam<OwnSizeFault> {};

TEST_P(OwnSizeFailure, EndsTheProcessWithItsCode) {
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
    m.drive.dirs.push_back({"\\", {own, old}});
    kova::sim::SimPc pc(m);
    Fault fault;
    fault.ops = kova::fault::Only(GetParam().op);
    fault.code = GetParam().code;
    kova::fault::FaultPlatform platform(pc, fault);
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(platform);
    ASSERT_TRUE(outcome.exit.has_value());
    EXPECT_EQ(*outcome.exit, GetParam().exit);
    EXPECT_EQ(pc.stdoutBytes(), "") << "nothing is reported";
    EXPECT_EQ(pc.machine().drive.dirs[0].entries.size(), 2u) << "nothing is erased";
}

INSTANTIATE_TEST_SUITE_P(Table, OwnSizeFailure,
                         testing::Values(OwnSizeFault{Op::Size, 152, 152}, OwnSizeFault{Op::Size, 5, 5},
                                         OwnSizeFault{Op::Size, 256, 255}, OwnSizeFault{Op::Size, 0x105, 255},
                                         OwnSizeFault{Op::Close, 6, 6}, OwnSizeFault{Op::Close, 0x200, 255}));

}  // namespace
