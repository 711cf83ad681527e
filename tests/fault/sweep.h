// The fault sweep: each scenario is run once clean with each engine to
// count its platform calls, then once for every failable call with that
// call failing, once and from then on, and each run is judged
// (sim_verdict.h).
#ifndef KOVA_TESTS_FAULT_SWEEP_H
#define KOVA_TESTS_FAULT_SWEEP_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fault/fault_plan.h"
#include "scenario_files.h"

namespace kova::faulttest {

struct SweepResult {
    uint64_t runs = 0;                  // faulted runs
    std::map<std::string, uint64_t> ends;  // faulted runs by how they ended
    uint64_t problemCount = 0;
    std::vector<std::string> problems;  // the first few, with scenario and fault
    std::vector<std::string> leftOut;   // scenarios too big to sweep, and why
};

// Every call of an operation up to this many fails in turn.
constexpr uint64_t kCallsPerOperation = 600;

// The faults to try on a run whose clean calls per operation are given:
// each call failing once and from then on, and the drive failing from each
// service call on. Past `budget` calls of one kind, the first and last
// third of the budget and an even spread between them.
std::vector<fault::Fault> PlanFaults(const std::vector<uint64_t>& calls, uint64_t budget = kCallsPerOperation);

// "erase call 3 fails once with 152", "every service call from 17 on fails with 152".
std::string Describe(const fault::Fault& f);

// Sweeps every machine with each engine (the passes and the indexed walk),
// spread over the given number of threads.
SweepResult Sweep(const std::vector<NamedMachine>& machines, unsigned threads);

// "fault sweep: R runs over S scenarios, P problems; ended in: 0 x12, ..."
std::string SummaryLine(const SweepResult& r, size_t scenarios);

}  // namespace kova::faulttest

#endif
