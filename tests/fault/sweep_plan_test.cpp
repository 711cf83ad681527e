// The sweep's plan: every counted call of every operation fails in turn,
// once and from then on, with each code; a huge count keeps its edges and
// a spread between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "sweep.h"

namespace kova::faulttest {
namespace {

using fault::Fault;
using fault::Op;

// The tests hand PlanFaults a vector of call counts, one slot per operation, and check the list of
// faults it returns; no fault is carried out here. CallsOf counts a single operation and leaves
// the other slots at zero, so whatever the plan holds stems from that operation. Nths then reduces
// a plan to the call numbers planned for one set of operations, and Describe turns a fault into
// the text a reader sees.
std::vector<uint64_t> CallsOf(Op op, uint64_t n) {
    std::vector<uint64_t> calls(fault::kOpCount, 0);
    calls[static_cast<size_t>(op)] = n;
    return calls;
}

// The sets must be equal, overlap is not enough: a fault planned for kServiceOps is not found when
// a single operation is asked for. Variants of a call by code or persistence collapse into one
// number.
std::set<uint64_t> Nths(const std::vector<Fault>& plan, fault::OpSet ops) {
    std::set<uint64_t> ns;
    for (const Fault& f : plan)
        if (f.ops == ops) ns.insert(f.nth);
    return ns;
}

TEST(SweepPlan, FailsEveryCallOnceAndFromThenOnWithEachCode) {
    const std::vector<Fault> plan = PlanFaults(CallsOf(Op::Erase, 3));
    // Three calls, two durations and two codes make twelve combinations; counting exactly one of
    // each catches a doubled fault as well as a missing one.
    for (uint64_t n = 1; n <= 3; ++n)
        for (const bool persistent : {false, true})
            for (const uint16_t code : {uint16_t{5}, uint16_t{152}})
                EXPECT_EQ(std::count_if(plan.begin(), plan.end(),
                                        [&](const Fault& f) {
                                            return f.ops == fault::Only(Op::Erase) && f.nth == n &&
                                                   f.persistent == persistent && f.code == code;
                                        }),
                          1)
                    << "call " << n << (persistent ? " on" : " once") << " code " << code;
    EXPECT_EQ(Nths(plan, fault::kServiceOps), (std::set<uint64_t>{1, 2, 3})) << "the drive failing from each call on";
}

TEST(SweepPlan, EndingTheProcessNeedsOneRunPerCall) {
    const std::vector<Fault> plan = PlanFaults(CallsOf(Op::Console, 4));
    // The exact size rules out variants by code or persistence: four calls, four faults.
    EXPECT_EQ(plan.size(), 4u);
    EXPECT_EQ(Nths(plan, fault::Only(Op::Console)), (std::set<uint64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(Nths(plan, fault::kServiceOps).empty());
}

TEST(SweepPlan, AHugeCountKeepsItsFirstAndLastCalls) {
    const std::set<uint64_t> ns = Nths(PlanFaults(CallsOf(Op::FindNext, 100000)), fault::Only(Op::FindNext));
    EXPECT_LE(ns.size(), 600u);
    // The probes are the ends of the first and last 200 calls. Those two blocks, if whole, take
    // 400 of the 600 allowed, which leaves up to 200 for the spread checked next.
    for (const uint64_t n : {uint64_t{1}, uint64_t{200}, uint64_t{99801}, uint64_t{100000}}) EXPECT_EQ(ns.count(n), 1u) << n;
    EXPECT_GT(std::count_if(ns.begin(), ns.end(), [](uint64_t n) { return n > 40000 && n < 60000; }), 10);
}

TEST(SweepPlan, DescribesAFaultForTheReader) {
    EXPECT_EQ(Describe(Fault{fault::Only(Op::Erase), 3, false, 152}), "erase call 3 fails once with 152");
    EXPECT_EQ(Describe(Fault{fault::kServiceOps, 7, true, 152}), "every service call from 7 on fails with 152");
}

}  // namespace
}  // namespace kova::faulttest
