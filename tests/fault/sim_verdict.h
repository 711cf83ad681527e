// One run of the program on the simulated PC under a fault, and the verdict
// on it: did it end by itself, with a code the program can give, is every
// file that left the directory one that the report said was deleted (and
// the other way round), and does every file left keep its attributes? The
// fault sweep and the fuzzers share this test oracle.
#ifndef KOVA_TESTS_FAULT_SIM_VERDICT_H
#define KOVA_TESTS_FAULT_SIM_VERDICT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fault/fault_platform.h"
#include "platform/sim/sim_drive.h"
#include "simrun/runner.h"

namespace kova::fault {

struct Observed {
    simrun::Outcome outcome;
    std::array<uint64_t, kOpCount> calls{};  // per operation
    std::vector<Injection> injections;
    std::string stdoutBytes;
    sim::Machine before;
    sim::Machine after;
};

// The most platform calls a run of this machine may need: a generous
// multiple of what two scans per group of its directory take.
uint64_t CallBound(const sim::Machine& machine);

// Runs the whole program once over the machine with the fault injected
// (an empty fault: a clean run), bounded by callLimit platform calls, with
// the engine given.
Observed RunWithFault(const sim::Machine& machine, const Fault& fault, uint64_t callLimit,
                      simrun::EngineKind engine = simrun::EngineKind::Passes);

// What is wrong with the run, one line per finding; empty when it is sound.
std::vector<std::string> Judge(const Observed& run);

// How the run ended, for summaries: "0" to "12", "255", "waiting for a
// key", "no end".
std::string EndLabel(const Observed& run);

// What standard output says about the files of the run (exposed for tests).
struct ReportedFiles {
    std::vector<std::string> erased;  // " - NAME ... - deleted (N)."
    int processed = 0;                // "deleted (" of every mode
    std::string unfinished;           // last listed file without result words
};
ReportedFiles ReadReport(const std::string& stdoutBytes);

}  // namespace kova::fault

#endif
