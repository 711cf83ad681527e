// Reading the sweep's scenarios (see scenario_files.h).
#include "scenario_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "simrun/scenario.h"

namespace kova::faulttest {
namespace {

namespace fs = std::filesystem;

// The scenario of a case file, or the whole text of a plain one.
std::string ScenarioText(const std::string& text) {
    // With exceptions off, broken JSON yields a discarded value that is no object, so the text
    // passes on unchanged and ParseScenario reports the syntax error.
    const auto file = nlohmann::ordered_json::parse(text, nullptr, false);
    if (file.is_object() && file.contains("scenario")) return file["scenario"].dump();
    return text;
}

}  // namespace

void AddScenarioFile(const std::string& path, const std::string& name, ScenarioSet& set) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        set.refused.push_back(name + ": cannot be read");
        return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    sim::Machine machine;
    simrun::ScenarioError error;
    // A refused file is recorded with its reason and skipped, so one bad scenario does not stop
    // the others.
    if (!simrun::ParseScenario(ScenarioText(text), machine, error)) {
        set.refused.push_back(name + ": " + error.message);
        return;
    }
    set.machines.push_back(NamedMachine{name, std::move(machine)});
}

void AddScenarios(const std::string& dir, const std::string& label, ScenarioSet& set) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing, and nothing is added to refused.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the sequence of machines the same from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) AddScenarioFile(f.string(), label + "/" + f.filename().string(), set);
}

}  // namespace kova::faulttest
