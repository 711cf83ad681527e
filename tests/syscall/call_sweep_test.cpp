// The system-call sweep as a test: every fixture under every single-call
// fault the plan gives. Prints the summary line; fails with the first
// problems found. Skips where no tmpfs may be mounted (not root).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "call_sweep.h"

namespace kova::syscalltest {
namespace {

TEST(SystemCallSweep, EveryFaultedRunEndsWithATrueStatusAndLosesNothing) {
    char tmpl[] = "/tmp/kova-syscall-sweep-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const SweepResult r = Sweep(KOVA_FAULTY_BINARY, tmpl, std::min(8u, std::thread::hardware_concurrency()));
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    if (!r.notRun.empty()) GTEST_SKIP() << r.notRun;
    std::cout << SummaryLine(r) << std::endl;
    for (const std::string& p : r.problems) ADD_FAILURE() << p;
    EXPECT_EQ(r.problemCount, 0u);
    EXPECT_GT(r.runs, 0u);
}

}  // namespace
}  // namespace kova::syscalltest
