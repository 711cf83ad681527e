// The fault-injecting platform over the simulated PC: it forwards what it
// does not fail, fails the calls its plan names (the nth, once or from then
// on) in the form the platform interface gives, and counts every call.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/fault/fault_platform.h"
#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"

namespace kova::fault {
namespace {

// Checks the fault-injecting wrapper both through whole program runs and through single platform
// calls whose results are read back directly. Most tests put a FaultPlatform over a SimPc holding
// the small drive, with a Fault made of a set of operations, a call number, a once-or-onwards flag
// and a code. They then compare return values, result codes and call counts with the plan, and
// some also check the files left on the drive. The last test needs no drive and covers the
// operation names alone.
constexpr uint16_t kCode = 152;

// Only name and size are set, so the five entries differ in nothing but their names. The program
// path ends in KOVA.EXE because start-up can refuse a run under another name.
sim::Machine SmallDrive() {
    sim::Machine m;
    sim::Directory root;
    root.path = "\\";
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
        sim::Entry e;
        e.name = name;
        e.size = 100;
        root.entries.push_back(e);
    }
    m.drive.dirs.push_back(root);
    m.program = "C:\\KOVA.EXE";
    return m;
}

// Index 0 is the root, which SmallDrive adds first; a test that adds directories must add them
// after it.
size_t EntriesLeft(const sim::SimPc& pc) { return pc.machine().drive.dirs[0].entries.size(); }

// Both runs start from the same machine, one directly and one through a wrapper without a plan.
// Mode "!" erases, so the comparison covers changes to the drive as well as output. The count of
// FindNext calls shows that the second run really went through the wrapper.
TEST(FaultPlatform, WithoutAFaultARunIsTheSameAsOnThePlatformBelow) {
    sim::Machine m = SmallDrive();
    m.tail = " !";
    sim::SimPc plain(m);
    const simrun::Outcome direct = simrun::RunProgram(plain);
    sim::SimPc below(m);
    FaultPlatform wrapped(below);
    const simrun::Outcome through = simrun::RunProgram(wrapped);
    EXPECT_EQ(through.exit, direct.exit);
    EXPECT_EQ(below.stdoutBytes(), plain.stdoutBytes());
    EXPECT_EQ(EntriesLeft(below), EntriesLeft(plain));
    EXPECT_TRUE(wrapped.Injections().empty());
    EXPECT_GT(wrapped.Calls(Op::FindNext), 0u);
}

// Which of five erase calls fail, by plan.
struct CountCase {
    uint64_t nth;
    bool persistent;
    std::string pattern;  // per call: "f" failed, "." succeeded
};

// The test list shows a case as its plan and what it gives: "call 3 and on: ..fff".
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << "call " << c.nth << (c.persistent ? " and on: " : " once: ") << c.pattern;
}

class Countdown : public testing::TestWithParam<CountCase> {};

// Calls are numbered from 1. With nth 3 and persistent set, the first two erases go through and
// the rest fail, giving "..fff" and three files left. With nth 6 the five calls never reach the
// fault.
TEST_P(Countdown, FailsTheNthCallOnceOrFromThenOn) {
    const CountCase& c = GetParam();
    sim::SimPc pc(SmallDrive());
    FaultPlatform p(pc, Fault{Only(Op::Erase), c.nth, c.persistent, kCode});
    std::string seen;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
        p.EraseFile(name);
        // The result is taken after each erase, since a code left pending could be mistaken for
        // that of the next call.
        const uint16_t r = p.TakeIoResult();
        seen += r == kCode ? 'f' : '.';
    }
    EXPECT_EQ(seen, c.pattern);
    // Failed calls count too, yet they must not reach the drive: each "f" has to match a file that
    // is still there.
    EXPECT_EQ(p.Calls(Op::Erase), 5u);
    EXPECT_EQ(EntriesLeft(pc), static_cast<size_t>(std::count(seen.begin(), seen.end(), 'f')));
}

INSTANTIATE_TEST_SUITE_P(Plans, Countdown,
                         testing::Values(CountCase{1, false, "f...."}, CountCase{3, false, "..f.."},
                                         CountCase{3, true, "..fff"}, CountCase{5, false, "....f"},
                                         CountCase{6, true, "....."}));

// The plan's nth runs over the whole set, so open, erase, open makes the second open call 3. The
// close between them is outside the set and does not advance the count. An injection record
// numbers its call within its own operation instead, hence 2.
TEST(FaultPlatform, ASetOfOperationsIsCountedAsOneSeries) {
    sim::SimPc pc(SmallDrive());
    FaultPlatform p(pc, Fault{Only(Op::Open) | Only(Op::Erase), 3, false, kCode});
    const FileHandle f = p.OpenExisting("A.TXT");  // call 1
    EXPECT_EQ(p.TakeIoResult(), kDosOk);
    p.CloseFile(f);
    p.EraseFile("A.TXT");  // call 2
    EXPECT_EQ(p.TakeIoResult(), kDosOk);
    EXPECT_EQ(p.OpenExisting("B.TXT"), kNoFile);  // call 3
    EXPECT_EQ(p.TakeIoResult(), kCode);
    ASSERT_EQ(p.Injections().size(), 1u);
    EXPECT_EQ(p.Injections()[0].op, Op::Open);
    EXPECT_EQ(p.Injections()[0].call, 2u);  // the second open
}

TEST(FaultPlatform, FindFailuresLeaveTheirCodeInLastDosError) {
    sim::SimPc pc(SmallDrive());
    FaultPlatform p(pc, Fault{Only(Op::FindNext), 1, true, kCode});
    SearchEntry e;
    // This fills the entry with A.TXT, which gives the failed FindNextEntry below something to
    // leave unchanged.
    p.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);
    EXPECT_EQ(p.LastDosError(), kDosOk);
    EXPECT_TRUE(e.Name.Is("A.TXT"));
    p.FindNextEntry(e);
    EXPECT_EQ(p.LastDosError(), kCode);
    EXPECT_TRUE(e.Name.Is("A.TXT")) << "a failed find leaves the entry alone";
    p.FindNextEntry(e);
    EXPECT_EQ(p.LastDosError(), kCode) << "and every later one fails too";
    p.FindFirstEntry("*.*", kMaskOrdinaryFiles, e);  // not in the plan: forwarded
    EXPECT_EQ(p.LastDosError(), kDosOk) << "a forwarded request sets its own code";
}

TEST(FaultPlatform, IoFailuresReadLikeThoseFromBelow) {
    sim::SimPc pc(SmallDrive());
    FaultPlatform p(pc, Fault{Only(Op::Size) | Only(Op::Close), 1, true, kCode});
    const FileHandle f = p.OpenExisting("A.TXT");
    ASSERT_NE(f, kNoFile);
    // The failed size reads as 0, so the return value alone cannot tell it from an empty file; the
    // code in TakeIoResult does.
    EXPECT_EQ(p.FileSizeOf(f), 0);
    p.CloseFile(f);
    EXPECT_EQ(p.TakeIoResult(), kCode);
    EXPECT_EQ(p.TakeIoResult(), kDosOk) << "reading the result resets it";
    p.EraseFile("NONE");  // a real failure after an injected one is the latest
    // No result is read between these three calls, so the code of the last erase must replace the
    // one the injected close left behind.
    p.CloseFile(f);
    p.EraseFile("NONE");
    EXPECT_EQ(p.TakeIoResult(), kDosFileNotFound);
}

TEST(FaultPlatform, DeviceDriveAndDirectoryFailAsTheInterfaceSays) {
    sim::Machine m = SmallDrive();
    // The current directory is moved off the root so that the answer "C:\" can only come from the
    // fault and not from the drive.
    m.drive.cwd = "\\SUB";
    sim::Directory sub;
    sub.path = "\\SUB";
    m.drive.dirs.push_back(sub);
    sim::SimPc pc(m);
    FaultPlatform p(pc, Fault{Only(Op::DeviceInfo) | Only(Op::DriveSpace) | Only(Op::CurrentDir), 1, true, 0});
    EXPECT_EQ(p.DeviceInfo(kStdOut), 0);
    EXPECT_EQ(p.DriveFreeBytes(), -1);
    EXPECT_EQ(p.DriveTotalBytes(), -1);
    EXPECT_TRUE(p.CurrentDirectory().Is("C:\\"));
}

// The call count must equal nth, which shows that the run ended at the failing call and went no
// further. Mode "?" erases nothing, so all five files must remain.
TEST(FaultPlatform, ALostTerminalOrABreakEndsTheProcessWith255) {
    // The first key read is the continue prompt's; the second console
    // write is the summary's.
    for (const auto& [op, nth] : {std::pair{Op::KeySource, 1u}, std::pair{Op::Console, 2u}}) {
        SCOPED_TRACE(std::string(OpName(op)));
        sim::Machine m = SmallDrive();
        m.tail = " ?";
        // Enough keys are queued that the run does not end up waiting for one, which would leave
        // exit empty.
        m.keys.assign(10, sim::Key{sim::Key::Kind::Code, 13});
        sim::SimPc pc(m);
        FaultPlatform p(pc, Fault{Only(op), nth, false, 0});
        const simrun::Outcome o = simrun::RunProgram(p);
        EXPECT_EQ(o.exit, 255);
        EXPECT_EQ(p.Calls(op), nth);
        EXPECT_EQ(EntriesLeft(pc), 5u);
    }
}

// The loop has no exit of its own, because the search fails every time. The handler given to
// SetCallLimit has to throw to get out of it.
TEST(FaultPlatform, TheCallBoundStopsARunThatGoesOnFailing) {
    sim::SimPc pc(SmallDrive());
    FaultPlatform p(pc, Fault{Only(Op::FindFirst), 1, true, kCode});
    p.SetCallLimit(100, [] { throw sim::SimStepLimit{}; });
    SearchEntry e;
    EXPECT_THROW(
        for (;;) p.FindFirstEntry("*.*", kMaskOrdinaryFiles, e), sim::SimStepLimit);
    EXPECT_EQ(p.Calls(Op::FindFirst), 100u);
}

// Walks the operations by number, so a new one needs a name that OpFromName also knows. An unknown
// name gives an empty result.
TEST(FaultPlan, NamesTurnBackIntoOperations) {
    for (size_t i = 0; i < kOpCount; ++i) {
        const Op op = static_cast<Op>(i);
        EXPECT_EQ(OpFromName(OpName(op)), op);
    }
    EXPECT_FALSE(OpFromName("nothing"));
}

}  // namespace
}  // namespace kova::fault
