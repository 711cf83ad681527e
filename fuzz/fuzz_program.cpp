// Fuzz target: the whole program on the simulated PC, with the command
// tail, the drive, the directories, the keys and one platform fault drawn
// from the input. Any run that does not end within its bound, ends with a
// code the program cannot give, or loses a file it did not report deleted
// is a finding, with either engine; and where no call-count fault is
// injected, the two engines must give the same result byte for byte.
#include <cstdio>
#include <cstdlib>

#include "machine_bytes.h"
#include "sim_verdict.h"
#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"

namespace {

using kova::simrun::EngineKind;

kova::fault::Observed Judged(const kova::fuzz::FuzzCase& c, EngineKind engine) {
    const kova::fault::Observed run =
        kova::fault::RunWithFault(c.machine, c.fault, kova::fault::CallBound(c.machine), engine);
    const std::vector<std::string> problems = kova::fault::Judge(run);
    if (problems.empty()) return run;
    std::fprintf(stderr, "tail \"%s\", %s engine, ended %s\n", c.machine.tail.c_str(),
                 engine == EngineKind::Passes ? "passes" : "indexed", kova::fault::EndLabel(run).c_str());
    for (const std::string& p : problems) std::fprintf(stderr, "finding: %s\n", p.c_str());
    std::abort();
}

// The whole result as kova-sim prints it, of a run without faults.
std::string Result(const kova::sim::Machine& machine, EngineKind engine) {
    kova::sim::SimPc pc(machine);
    pc.SetCallLimit(kova::fault::CallBound(machine));
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc, engine);
    return kova::simrun::ResultJson(pc, outcome).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kova::fuzz::FuzzCase c = kova::fuzz::ReadCase(data, size);
    Judged(c, EngineKind::Passes);
    Judged(c, EngineKind::Indexed);
    if (c.fault.ops != 0) return 0;  // the nth call is another call in each engine
    const std::string passes = Result(c.machine, EngineKind::Passes);
    const std::string indexed = Result(c.machine, EngineKind::Indexed);
    if (passes == indexed) return 0;
    std::fprintf(stderr, "tail \"%s\": the engines differ\npasses:  %s\nindexed: %s\n", c.machine.tail.c_str(),
                 passes.c_str(), indexed.c_str());
    std::abort();
}
