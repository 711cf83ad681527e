// The scenarios the fault sweep replays, read from their folders at run
// time: examples/*.json are plain scenarios, tests/scenario/cases/*.json
// hold theirs under "scenario"; either kind is taken.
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

// One file: a plain scenario, or a case file whose "scenario" member is
// the scenario (a plain scenario has no such key).
void AddScenarioFile(const std::string& path, const std::string& name, ScenarioSet& set);
// Every .json file of the folder, sorted by name, each named label/file.
void AddScenarios(const std::string& dir, const std::string& label, ScenarioSet& set);

}  // namespace kova::faulttest

#endif
