// kova-faulty fails the call its plan names, once or from then on, and no
// other; a plan it cannot read ends it before anything is done.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "faulty_run.h"

namespace kova::syscalltest {
namespace {

// Starts the real kova-faulty through RunFixture and checks what a planned fault does to its
// status, standard error, files and call counts. Each test gets its own base directory under /tmp,
// in which each run mounts a tmpfs; that is why the tests skip without root. Run reports a run
// that could not be made as a test failure but still returns what was observed, so the checks
// after it go on.
class FaultControl : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kova-fault-control-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    Observed Run(const Fixture& f, const CallFault& fault) {
        Observed o = RunFixture(KOVA_FAULTY_BINARY, base_, f, fault);
        if (!o.failure.empty()) ADD_FAILURE() << o.failure;
        return o;
    }
    std::string base_;
};

TEST_F(FaultControl, FailsTheNamedCallOnceOrFromThenOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    // The oldest group is big.iso alone; "#" erases three groups.
    const Fixture oldest{"oldest", {"!"}, ReportTo::File};
    const Fixture bytes{"bytes", {"#FREE+17000"}, ReportTo::File};
    struct Case {
        const char* what;
        const Fixture* fixture;
        CallFault fault;
        int exit;
        const char* err;  // a part of standard error
        size_t gone;      // names erased
    };
    // The names gone show which call failed: with three to erase, failing only the third unlinkat
    // leaves two gone, while failing from the first on leaves none gone. A plan for call 2 never
    // trips when only one call is made, so that run ends with 0.
    const Case cases[] = {
        {"no fault", &oldest, {}, 0, "", 1},
        {"the one unlink fails", &oldest, {"unlinkat", 1, false, EROFS}, 10, "Read-only file system", 0},
        {"a later unlink fails once", &bytes, {"unlinkat", 3, false, EBUSY}, 10, "Device or resource busy", 2},
        {"the first unlink fails from then on", &bytes, {"unlinkat", 1, true, EROFS}, 10, "Read-only", 0},
        {"a call past the last one made", &oldest, {"unlinkat", 2, false, EROFS}, 0, "", 1},
    };
    for (const Case& c : cases) {
        const Observed o = Run(*c.fixture, c.fault);
        EXPECT_EQ(o.exit, c.exit) << c.what << "\n" << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.what << ": " << o.err;
        EXPECT_EQ(o.before.size() - o.after.size(), c.gone) << c.what;
    }
}

TEST_F(FaultControl, CountsEveryCallOfTheCleanRun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    // The empty fault matters: RunFixture asks for the counts file only on a clean run, and calls
    // stays empty otherwise.
    const Observed o = Run(Fixture{"oldest", {"!"}, ReportTo::File}, CallFault{});
    EXPECT_EQ(o.calls.at("unlinkat"), 1u);
    EXPECT_GT(o.calls.at("statx"), 9u);  // the directory and each of its names
    // The counts file has a line for each table entry, also one never called, so at() finds munmap
    // with 0 instead of throwing.
    EXPECT_EQ(o.calls.at("munmap"), 0u);
}

// The free space after the erasing is asked as it stands; only where it
// falls short of the target would it be asked again after syncfs, which
// waits for every dirty page of the file system.
TEST_F(FaultControl, ATargetTheFileSystemShowsMetAtOnceIsNotSynced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    const Observed o = Run(Fixture{"bytes", {"#FREE+17000"}, ReportTo::File}, CallFault{});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.calls.at("syncfs"), 0u);
}

TEST_F(FaultControl, APlanItCannotReadEndsItAtOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    // The second plan is written as "statx:1:once:0", since errno 0 has no name, and ErrnoFromName
    // turns 0 down.
    for (const CallFault& bad : {CallFault{"nosuchcall", 1, false, EIO}, CallFault{"statx", 1, false, 0}}) {
        const Observed o = Run(Fixture{"oldest", {"!"}, ReportTo::File}, bad);
        EXPECT_EQ(o.exit, 120) << bad.Plan();
        EXPECT_NE(o.err.find("kova-faulty: "), std::string::npos) << bad.Plan();
        // The plan is read before main, so no file can have been erased yet.
        EXPECT_EQ(o.before, o.after) << bad.Plan();
    }
}

}  // namespace
}  // namespace kova::syscalltest
