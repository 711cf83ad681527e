// The scenarios the fault sweep replays, read from their folders at run
// time: examples/*.json are plain scenarios, tests/scenario/cases/*.json
// hold theirs under "scenario".
#ifndef KOVA_TESTS_FAULT_SCENARIO_FILES_H
#define KOVA_TESTS_FAULT_SCENARIO_FILES_H

#include <string>
#include <vector>

#include "platform/sim/sim_drive.h"

namespace kova::faulttest {

struct NamedMachine {
    std::string name;  // "examples/help.json"
    sim::Machine machine;
};

struct ScenarioSet {
    std::vector<NamedMachine> machines;
    std::vector<std::string> refused;  // "file: why", left out of the sweep
};

// Every .json file of the folder, sorted by name. With `wrapped`, the
// scenario is the file's "scenario" member.
void AddScenarios(const std::string& dir, const std::string& label, bool wrapped, ScenarioSet& set);

}  // namespace kova::faulttest

#endif
