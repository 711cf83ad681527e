// Fuzz target: the scenario reader of kova-sim. A text it refuses must be
// refused with a message naming the key; a text it takes is run, and the
// run is judged as the whole-program target judges its runs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_verdict.h"
#include "simrun/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kova::sim::Machine machine;
    kova::simrun::ScenarioError error;
    if (!kova::simrun::ParseScenario(text, machine, error)) {
        if (!error.message.empty() && error.message.find('\n') == std::string::npos) return 0;
        std::fprintf(stderr, "finding: refusal without a one-line message: \"%s\"\n", error.message.c_str());
        std::abort();
    }
    const kova::fault::Observed run = kova::fault::RunWithFault(machine, {}, kova::fault::CallBound(machine));
    const std::vector<std::string> problems = kova::fault::Judge(run);
    if (problems.empty()) return 0;
    for (const std::string& p : problems) std::fprintf(stderr, "finding: %s\n", p.c_str());
    std::abort();
}
