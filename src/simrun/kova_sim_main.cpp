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

// Reads a scenario from a file or standard input, builds a simulated machine from it, runs the
// program on that machine once and prints the result as JSON. Bad arguments, an unreadable file
// and a scenario that does not parse end with a message on standard error and code 2, before
// anything is run.
int Usage() {
    std::cerr << "usage: kova-sim [--engine passes|indexed] SCENARIO.json   (or - for standard input)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kova::simrun::EngineKind engine = kova::simrun::EngineKind::Passes;
    int next = 1;
    if (argc > 1 && std::string(argv[1]) == "--engine") {
        if (argc < 3) return Usage();
        const std::string kind = argv[2];
        if (kind == "indexed")
            engine = kova::simrun::EngineKind::Indexed;
        else if (kind != "passes")
            return Usage();
        next = 3;
    }
    // Exactly one argument must remain: argc is 2 without the option and 4 with it.
    if (argc != next + 1) return Usage();
    const std::string path = argv[next];
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        // Binary mode hands the parser the file's bytes without newline translation.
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
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc, engine);
    std::cout << kova::simrun::ResultJson(pc, outcome).dump(2) << "\n";
    // The simulated program's own exit code appears only in the JSON; this process returns 0
    // whatever that code was.
    return 0;
}
