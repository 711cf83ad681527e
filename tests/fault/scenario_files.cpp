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

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scenario text of a case file, or "" with why when there is none.
std::string Unwrapped(const std::string& text, std::string& why) {
    const auto file = nlohmann::ordered_json::parse(text, nullptr, false);
    if (file.is_discarded() || !file.is_object() || !file.contains("scenario")) {
        why = "no \"scenario\" member";
        return "";
    }
    return file["scenario"].dump();
}

}  // namespace

void AddScenarios(const std::string& dir, const std::string& label, bool wrapped, ScenarioSet& set) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        const std::string name = label + "/" + f.filename().string();
        std::string why;
        std::string text = ReadFile(f);
        if (wrapped) text = Unwrapped(text, why);
        sim::Machine machine;
        simrun::ScenarioError error;
        if (why.empty() && !simrun::ParseScenario(text, machine, error)) why = error.message;
        if (!why.empty()) {
            set.refused.push_back(name + ": " + why);
            continue;
        }
        set.machines.push_back(NamedMachine{name, std::move(machine)});
    }
}

}  // namespace kova::faulttest
