// Runs every scenario case file through the same runner kova-sim uses and
// compares the parts of the result that the case names. A case file is
//   { "about": "...", "scenario": { ...kova-sim scenario... },
//     "expect": { ...any result keys... } }
// where "stdout" may also be an array of strings (joined as they are) and
// "screen_rows" maps 1-based row numbers to the text expected there.
// Every example scenario must at least run to an end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"
#include "simrun/scenario.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::vector<std::string> JsonFiles(const char* dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ordered_json RunScenario(const std::string& scenarioText) {
    kova::sim::Machine machine;
    kova::simrun::ScenarioError error;
    if (!kova::simrun::ParseScenario(scenarioText, machine, error)) {
        ADD_FAILURE() << "scenario refused: " << error.message;
        return {};
    }
    kova::sim::SimPc pc(std::move(machine));
    return kova::simrun::ResultJson(pc, kova::simrun::RunProgram(pc));
}

std::string Joined(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    std::string s;
    for (const auto& part : v) s += part.get<std::string>();
    return s;
}

class ScenarioCase : public testing::TestWithParam<std::string> {};

TEST_P(ScenarioCase, GivesTheExpectedResult) {
    const auto file = ordered_json::parse(ReadFile(fs::path(KOVA_CASES_DIR) / GetParam()));
    ASSERT_TRUE(file.contains("scenario") && file.contains("expect")) << "case needs scenario and expect";
    const ordered_json result = RunScenario(file["scenario"].dump());
    ASSERT_FALSE(result.is_null());
    SCOPED_TRACE(file.value("about", ""));
    for (const auto& [key, want] : file["expect"].items()) {
        if (key == "stdout") {
            EXPECT_EQ(result["stdout"].get<std::string>(), Joined(want)) << "stdout";
        } else if (key == "screen_rows") {
            for (const auto& [row, text] : want.items())
                EXPECT_EQ(result["screen"][std::stoul(row) - 1], text) << "screen row " << row;
        } else {
            ASSERT_TRUE(result.contains(key)) << "no result key " << key;
            EXPECT_EQ(result[key], want) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioCase, testing::ValuesIn(JsonFiles(KOVA_CASES_DIR)),
                         [](const auto& info) {
                             std::string n = info.param.substr(0, info.param.size() - 5);
                             std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
                             return n;
                         });

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, RunsToAnEnd) {
    const ordered_json result = RunScenario(ReadFile(fs::path(KOVA_EXAMPLES_DIR) / GetParam()));
    ASSERT_FALSE(result.is_null());
    EXPECT_FALSE(result["waiting"].get<bool>()) << "the example waits for a key it does not give";
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, testing::ValuesIn(JsonFiles(KOVA_EXAMPLES_DIR)),
                         [](const auto& info) {
                             std::string n = info.param.substr(0, info.param.size() - 5);
                             std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
                             return n;
                         });

}  // namespace
