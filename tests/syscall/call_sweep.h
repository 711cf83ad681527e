// The system-call sweep: each fixture is run once clean to count its calls
// of each kind, then once for every call with that call failing once, and
// for a sample of them failing from then on, each run judged against the
// clean one (call_verdict.h).
#ifndef KOVA_TESTS_SYSCALL_CALL_SWEEP_H
#define KOVA_TESTS_SYSCALL_CALL_SWEEP_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "faulty_run.h"
#include "fixtures.h"

namespace kova::syscalltest {

struct SweepResult {
    size_t fixtures = 0;
    uint64_t cleanCalls = 0;               // the calls of every clean run together
    uint64_t runs = 0;                     // faulted runs
    std::map<std::string, uint64_t> ends;  // faulted runs by how they ended
    uint64_t problemCount = 0;
    std::vector<std::string> problems;  // the first few, with fixture and fault
    std::string notRun;                 // why no run could be made, if none could
};

// The errno values a call of that name fails with in the sweep: a
// realistic failure of it, and EINTR for those a signal interrupts.
std::vector<int> ErrorsFor(const std::string& call);

// The faults to try on a fixture whose clean run made these calls: each
// call failing once with each of its errors, and from then on with the
// first for a sample of calls (the first, the last, a spread between).
std::vector<CallFault> PlanFaults(const std::map<std::string, uint64_t>& calls);

// Sweeps every fixture, the runs spread over the given number of threads,
// each run in a directory under base.
SweepResult Sweep(const std::string& faultyBinary, const std::string& base, unsigned threads);

// "system-call sweep: F fixtures, C calls, R runs, P problems; ended in: exit 0 x12, ..."
std::string SummaryLine(const SweepResult& r);

}  // namespace kova::syscalltest

#endif
