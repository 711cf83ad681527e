// Reading a kova-sim scenario (JSON) into a simulated machine. Every key is
// checked: an unknown key, a wrong type or a value out of range is refused
// with one line that names the key.
#ifndef KOVA_SIMRUN_SCENARIO_H
#define KOVA_SIMRUN_SCENARIO_H

#include <string>

#include "platform/sim/sim_drive.h"

namespace kova::simrun {

struct ScenarioError {
    std::string message;  // "key: what is wrong"
};

// Returns false and fills error when the text is not a valid scenario.
bool ParseScenario(const std::string& json, sim::Machine& machine, ScenarioError& error);

// "YYYY-MM-DD hh:mm:ss" of a packed stamp, zero-padded.
std::string StampText(uint32_t packed);

}  // namespace kova::simrun

#endif
