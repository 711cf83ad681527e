// Writes the fuzzers' seed corpora from scenario files: each scenario (a
// plain one, or the "scenario" member of a case file) goes to the scenario
// corpus as JSON and, read into a machine, to the program corpus as bytes.
//   fuzz-seeds PROGRAM_DIR SCENARIO_DIR FILE...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "machine_bytes.h"
#include "sim_verdict.h"
#include "simrun/scenario.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Whether the bytes replay the scenario's run exactly (a scenario beyond
// the byte form's limits, such as more keys than it holds, does not).
bool Replays(const kova::fuzz::FuzzCase& c, const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const kova::fuzz::FuzzCase back = kova::fuzz::ReadCase(data, bytes.size());
    const auto a = kova::fault::RunWithFault(c.machine, {}, kova::fault::CallBound(c.machine));
    const auto b = kova::fault::RunWithFault(back.machine, {}, kova::fault::CallBound(back.machine));
    return a.outcome.exit == b.outcome.exit && a.stdoutBytes == b.stdoutBytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fuzz-seeds PROGRAM_DIR SCENARIO_DIR FILE...\n";
        return 2;
    }
    const fs::path programDir = argv[1], scenarioDir = argv[2];
    fs::create_directories(programDir);
    fs::create_directories(scenarioDir);
    int written = 0;
    for (int i = 3; i < argc; ++i) {
        const fs::path file = argv[i];
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) continue;
        const std::string scenario = json.contains("scenario") ? json["scenario"].dump(1) : text;
        kova::fuzz::FuzzCase c;
        kova::simrun::ScenarioError error;
        if (!kova::simrun::ParseScenario(scenario, c.machine, error)) continue;
        const std::string stem = file.parent_path().filename().string() + "-" + file.stem().string();
        Write(scenarioDir / (stem + ".json"), scenario);
        const std::string bytes = kova::fuzz::WriteCase(c);
        if (!Replays(c, bytes)) std::cerr << "fuzz-seeds: " << file.string() << ": its bytes run differently\n";
        Write(programDir / (stem + ".bin"), bytes);
        ++written;
    }
    std::cout << "fuzz-seeds: " << written << " scenarios\n";
    return 0;
}
