// Runs every scenario case file (cases/ here, and the runs aimed at the DOS
// platform in tests/dos/scenarios/) through the same runner kova-sim uses
// and compares the parts of the result that the case names. A case file is
//   { "about": "...", "scenario": { ...kova-sim scenario... },
//     "expect": { ...any result keys... } }
// where "stdout" may also be an array of strings (joined as they are) and
// "screen_rows" maps 1-based row numbers to the text expected there.
// Every example scenario must at least run to an end. Every case and
// example gives the same result with both engines, and every preview the
// same report on a drive that keeps no marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sim/sim_pc.h"
#include "simrun/lent_memory.h"
#include "simrun/runner.h"
#include "platform/command_tail.h"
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

using kova::simrun::EngineKind;

kova::sim::Machine Parsed(const std::string& scenarioText) {
    kova::sim::Machine machine;
    kova::simrun::ScenarioError error;
    if (!kova::simrun::ParseScenario(scenarioText, machine, error)) ADD_FAILURE() << "scenario refused: " << error.message;
    return machine;
}

ordered_json RunMachine(kova::sim::Machine machine, EngineKind engine = EngineKind::Passes) {
    kova::sim::SimPc pc(std::move(machine));
    return kova::simrun::ResultJson(pc, kova::simrun::RunProgram(pc, engine));
}

ordered_json RunScenario(const std::string& scenarioText, EngineKind engine = EngineKind::Passes) {
    return RunMachine(Parsed(scenarioText), engine);
}

// The scenario of a case file, or a whole example file.
std::string ScenarioText(const fs::path& file) {
    const auto j = ordered_json::parse(ReadFile(file));
    return j.contains("scenario") ? j["scenario"].dump() : j.dump();
}

std::vector<std::string> FilesIn(std::initializer_list<const char*> dirs) {
    std::vector<std::string> all;
    for (const char* dir : dirs)
        for (const std::string& n : JsonFiles(dir)) all.push_back((fs::path(dir) / n).string());
    return all;
}

// Every case file, by path.
std::vector<std::string> EveryCase() { return FilesIn({KOVA_CASES_DIR, KOVA_DOS_CASES_DIR}); }

// Every case and example, by path.
std::vector<std::string> EveryScenario() { return FilesIn({KOVA_CASES_DIR, KOVA_DOS_CASES_DIR, KOVA_EXAMPLES_DIR}); }

std::string TestName(const std::string& file) {
    const fs::path path(file);
    std::string n = path.parent_path().filename().string() + "_" + path.stem().string();
    std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
    return n;
}

std::string Joined(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    std::string s;
    for (const auto& part : v) s += part.get<std::string>();
    return s;
}

class ScenarioCase : public testing::TestWithParam<std::string> {};

TEST_P(ScenarioCase, GivesTheExpectedResult) {
    const auto file = ordered_json::parse(ReadFile(GetParam()));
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

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioCase, testing::ValuesIn(EveryCase()),
                         [](const auto& test) { return TestName(test.param); });

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, RunsToAnEnd) {
    const ordered_json result = RunScenario(ReadFile(fs::path(KOVA_EXAMPLES_DIR) / GetParam()));
    ASSERT_FALSE(result.is_null());
    EXPECT_FALSE(result["waiting"].get<bool>()) << "the example waits for a key it does not give";
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, testing::ValuesIn(JsonFiles(KOVA_EXAMPLES_DIR)),
                         [](const auto& test) {
                             std::string n = test.param.substr(0, test.param.size() - 5);
                             std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
                             return n;
                         });

class EveryScenarioFile : public testing::TestWithParam<std::string> {};
class PreviewScenarioFile : public testing::TestWithParam<std::string> {};

// The preview scenarios on a drive that keeps every mark.
std::vector<std::string> PreviewScenarios() {
    std::vector<std::string> previews;
    for (const std::string& file : EveryScenario()) {
        const kova::sim::Machine m = Parsed(ScenarioText(file));
        const kova::Text first = kova::TailParameter(m.tail.data(), m.tail.size(), 1);
        if (first.len == 0 || (first.data[0] != '%' && first.data[0] != '&')) continue;
        bool keepsMarks = true;
        for (const kova::sim::Directory& d : m.drive.dirs)
            for (const kova::sim::Entry& e : d.entries)
                if (e.attrIgnored || e.fail.setattr != 0 || e.fail.getattr != 0) keepsMarks = false;
        if (keepsMarks) previews.push_back(file);
    }
    return previews;
}

// The indexed engine of the Linux build finds the groups in one read where
// the passes scan twice per group: every byte of the result, the screen and
// the directories afterwards included, must be the same.
TEST_P(EveryScenarioFile, GivesTheSameResultWithBothEngines) {
    const std::string text = ScenarioText(GetParam());
    EXPECT_EQ(RunScenario(text, EngineKind::Indexed).dump(1), RunScenario(text, EngineKind::Passes).dump(1));
}

// A directory as an emulator mounts it shows every file with the archive
// bit set and takes attribute writes without changing anything: a preview
// there must report exactly what it reports on a drive that keeps marks.
TEST_P(PreviewScenarioFile, ReportsTheSameWhereTheDriveKeepsNoMarks) {
    const kova::sim::Machine keeps = Parsed(ScenarioText(GetParam()));
    kova::sim::Machine drops = keeps;
    for (kova::sim::Directory& d : drops.drive.dirs)
        for (kova::sim::Entry& e : d.entries) {
            if ((e.attr & (kova::kAttrDirectory | kova::kAttrVolume)) == 0) e.attr |= kova::kAttrArchive;
            e.attrIgnored = true;
        }
    for (const EngineKind engine : {EngineKind::Passes, EngineKind::Indexed}) {
        const ordered_json a = RunMachine(keeps, engine), b = RunMachine(drops, engine);
        EXPECT_EQ(b["exit"], a["exit"]);
        EXPECT_EQ(b["stdout"], a["stdout"]);
        EXPECT_EQ(b["screen"], a["screen"]);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EveryScenarioFile, testing::ValuesIn(EveryScenario()),
                         [](const auto& test) { return TestName(test.param); });

INSTANTIATE_TEST_SUITE_P(Files, PreviewScenarioFile, testing::ValuesIn(PreviewScenarios()),
                         [](const auto& test) { return TestName(test.param); });

// Memory that runs out while the indexed engine reads the directory costs
// nothing but speed: the passes take over before anything is listed.
TEST(IndexedEngine, FallsBackToThePassesWhenMemoryRunsOut) {
    kova::sim::Machine m = Parsed(ScenarioText(fs::path(KOVA_CASES_DIR) / "erase_until_bytes_free.json"));
    const ordered_json passes = RunMachine(m, EngineKind::Passes);
    for (const size_t limit : {size_t{0}, size_t{100}, size_t{5000}}) {
        kova::sim::SimPc pc(m);
        kova::simrun::LentMemory memory(limit);
        const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc, &memory);
        EXPECT_EQ(kova::simrun::ResultJson(pc, outcome).dump(1), passes.dump(1)) << limit;
        EXPECT_EQ(memory.Used(), 0u) << "every block given back";
    }
}

// A directory whose notes outgrow the first block where the memory left
// cannot double it: the block grows to all that is left and the one read
// still serves (far fewer platform calls than the passes' two scans per
// group), and where even that is too small the passes take over after the
// read (more calls than the passes alone); the result is the passes' either
// way. 250 files take 4,750 bytes of notes on a DOS-sized build.
TEST(IndexedEngine, GrowsToWhatIsLeftWhereTheBlockCannotDouble) {
    ordered_json files = ordered_json::array();
    long taken = 0;  // of 2 KiB clusters
    for (int i = 0; i < 250; ++i) {
        const int size = 1 + i * 37;
        files.push_back({{"name", "F" + std::to_string(1000 + i) + ".DAT"},
                         {"size", size},
                         {"time", "1991-08-1" + std::to_string(i % 7) + " 09:06:06"}});
        taken += (size + 2047) / 2048 * 2048;
    }
    // Every file listed: the target is the free space and all of them.
    const std::string tail = "%" + std::to_string(5000L * 2048 + taken);
    const ordered_json scenario = {{"tail", tail}, {"stdout", "file"}, {"dirs", {{"\\", files}}}};
    const kova::sim::Machine m = Parsed(scenario.dump());
    kova::sim::SimPc alone(m);
    const ordered_json passes = kova::simrun::ResultJson(alone, kova::simrun::RunProgram(alone, nullptr));
    const struct {
        size_t limit;
        bool oneRead;
    } cases[] = {{6000, true}, {4750, true}, {4749, false}, {1 << 20, true}};
    for (const auto& c : cases) {
        kova::sim::SimPc pc(m);
        kova::simrun::LentMemory memory(c.limit);
        const kova::simrun::Outcome outcome = kova::simrun::RunProgram(pc, &memory);
        EXPECT_EQ(kova::simrun::ResultJson(pc, outcome).dump(1), passes.dump(1)) << c.limit;
        if (c.oneRead) {
            EXPECT_LT(pc.calls(), alone.calls() / 2) << c.limit;
        } else {
            EXPECT_GT(pc.calls(), alone.calls()) << c.limit;
        }
        EXPECT_EQ(memory.Used(), 0u) << "every block given back";
    }
}

}  // namespace
