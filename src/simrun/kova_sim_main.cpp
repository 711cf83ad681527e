// kova-sim: runs the program once on a simulated PC described by a
// scenario file and prints what happened as JSON.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"
#include "simrun/scenario.h"

namespace {

int Usage() {
    std::cerr << "usage: kova-sim SCENARIO.json   (or - for standard input)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Usage();
    const std::string path = argv[1];
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "kova-sim: " << path << ": cannot be read\n";
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    kova::sim::Machine machine;
    kova::simrun::ScenarioError error;
    if (!kova::simrun::ParseScenario(text, machine, error)) {
        std::cerr << "kova-sim: " << error.message << "\n";
        return 2;
    }
    kova::sim::SimPc pc(std::move(machine));
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc);
    std::cout << kova::simrun::ResultJson(pc, outcome).dump(2) << "\n";
    return 0;
}
