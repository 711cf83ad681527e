// One whole program run on the simulated PC: the runner that kova-sim, the
// scenario tests, the fault sweep and the fuzzers share.
#ifndef KOVA_SIMRUN_RUNNER_H
#define KOVA_SIMRUN_RUNNER_H

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace kova::simrun {

struct Outcome {
    std::optional<int> exit;  // empty when the run waits for a key never given
    bool stepLimit = false;   // the run passed its bound of platform calls
};

// Which way the engine walks the groups: by passes over the directory (the
// DOS program's way, and the default), or by one indexed read with memory
// lent (the Linux program's way). Both give the same result.
enum class EngineKind { Passes, Indexed };

// Runs the program over the given platform (a SimPc, or a wrapper over
// one) until it ends.
Outcome RunProgram(Platform& platform, EngineKind engine = EngineKind::Passes);
// The same with the memory the indexed engine is to use (nullptr: none, so
// the passes run).
Outcome RunProgram(Platform& platform, Memory* memory);

// The result as kova-sim prints it.
nlohmann::ordered_json ResultJson(const sim::SimPc& pc, const Outcome& outcome);

}  // namespace kova::simrun

#endif
