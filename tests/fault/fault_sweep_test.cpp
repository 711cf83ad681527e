// The fault sweep as a test: every scenario of examples/ and of the
// scenario cases, read at run time, under every single-call fault the plan
// gives. Prints the summary line; fails with the first problems found.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "sweep.h"

namespace kova::faulttest {
namespace {

TEST(FaultSweep, EveryFaultedRunEndsWithATrueCodeAndLosesNothing) {
    ScenarioSet set;
    AddScenarios(KOVA_EXAMPLES_DIR, "examples", set);
    AddScenarios(KOVA_CASES_DIR, "cases", set);
    for (const std::string& r : set.refused) std::cout << "left out: " << r << "\n";
    ASSERT_FALSE(set.machines.empty()) << "no scenarios found";

    const SweepResult r = Sweep(set.machines, std::thread::hardware_concurrency());
    for (const std::string& l : r.leftOut) std::cout << "left out: " << l << "\n";
    std::cout << SummaryLine(r, set.machines.size() - r.leftOut.size()) << std::endl;
    for (const std::string& p : r.problems) ADD_FAILURE() << p;
    EXPECT_EQ(r.problemCount, 0u);
}

}  // namespace
}  // namespace kova::faulttest
