// kova-sim refuses a bad scenario before anything runs, with one line that
// names the key and what is wrong with it.
#include <gtest/gtest.h>

#include "simrun/scenario.h"

namespace {

// One row of the table: a scenario text and the refusal it must give. PrintTo shows only the
// scenario, so the text also serves as the label of the case.
struct BadScenario {
    const char* json;
    // Compared as a prefix, so a row may stop at the colon, as "drive.letter:" does, and leave the
    // wording after it free to change.
    const char* message;  // the start of the expected message
};

// The test list shows a case as the scenario refused.
void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.json; }

class ScenarioReader : public testing::TestWithParam<BadScenario> {};

// The parse must return false and fill in the error. ASSERT stops the case if the scenario is
// accepted, since there is then no refusal to compare.
TEST_P(ScenarioReader, RefusesNamingTheKey) {
    kova::sim::Machine machine;
    kova::simrun::ScenarioError error;
    ASSERT_FALSE(kova::simrun::ParseScenario(GetParam().json, machine, error));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: a message with the key further in gives npos or fails, not 0.
    EXPECT_EQ(error.message.rfind(GetParam().message, 0), 0u) << error.message;
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioReader,
    testing::Values(
        BadScenario{"{", "scenario: not valid JSON"},
        BadScenario{"[]", "scenario: must be a JSON object"},
        BadScenario{R"({"colour": 1})", "colour: unknown key"},
        BadScenario{R"({"tail": 5})", "tail: must be a string"},
        BadScenario{R"({"tail": "a\rb"})", "tail: must hold no NUL or CR"},
        BadScenario{R"({"tail": "\u0100"})", "tail: holds a character above"},
        BadScenario{R"({"drive": {"letter": "c"}})", "drive.letter:"},
        BadScenario{R"({"drive": {"sectors_per_cluster": 0}})", "drive.sectors_per_cluster: must be an integer from 1 to 255"},
        BadScenario{R"({"drive": {"bytes_per_sector": 1.5}})", "drive.bytes_per_sector: must be an integer"},
        BadScenario{R"({"drive": {"total_clusters": 10, "free_clusters": 11}})", "drive.free_clusters:"},
        BadScenario{R"({"drive": {"spare": true}})", "drive.spare: unknown key"},
        BadScenario{R"({"drive": {"cwd": "\\UTIL"}, "dirs": {"\\": []}})", "drive.cwd: names a directory that dirs does not hold"},
        BadScenario{R"({"dirs": {"\\": [{"size": 1}]}})", "dirs.\\[0].name: is required"},
        BadScenario{R"({"dirs": {"\\": [{"name": "TOOLONGNAME.TXT"}]}})", "dirs.\\[0].name:"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A.B.C"}]}})", "dirs.\\[0].name:"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A B"}]}})", "dirs.\\[0].name:"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A"}, {"name": "a"}]}})", "dirs.\\[1].name: is not unique"},
        BadScenario{R"({"dirs": {"\\": [], "\\x": [], "\\X": []}})", "dirs.\\X: names a directory twice"},
        BadScenario{R"({"dirs": {"\\UTIL\\": []}})", "dirs.\\UTIL\\:"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A", "size": -1}]}})", "dirs.\\[0].size:"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A", "time": "1979-12-31 00:00:00"}]}})", "dirs.\\[0].time: year"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A", "time": "1990-01-01 00:00:01"}]}})", "dirs.\\[0].time: second"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A", "time": "1990-1-1 0:0:0"}]}})", "dirs.\\[0].time: must be written"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A", "fail": {"read": 5}}]}})", "dirs.\\[0].fail.read: unknown key"},
        BadScenario{R"({"dirs": {"\\": [{"name": "A", "fail": {"open": 0}}]}})", "dirs.\\[0].fail.open:"},
        BadScenario{R"({"stdout": "screen"})", "stdout: must be console"},
        BadScenario{R"({"screen": {"rows": 24}})", "screen.rows:"},
        BadScenario{R"({"screen": {"cursor": [1, 26]}})", "screen.cursor:"},
        BadScenario{R"({"keys": ["Shift"]})", "keys[0]: is not a key"},
        BadScenario{R"({"typeahead": [{"code": 300}]})", "typeahead[0].code:"},
        BadScenario{R"({"program": 7})", "program: must be a string"}));

// Both parses fill the same machine, so the second also shows that values from an earlier scenario
// do not linger.
TEST(ScenarioReader, FillsDefaults) {
    kova::sim::Machine m;
    kova::simrun::ScenarioError error;
    ASSERT_TRUE(kova::simrun::ParseScenario(R"({"drive": {"cwd": "\\UTIL"}, "dirs": {"\\UTIL": []}})", m, error))
        << error.message;
    // With no program given, its path is built from the current directory, here \UTIL.
    EXPECT_EQ(m.program, "C:\\UTIL\\KOVA.EXE");
    // A drive object that sets only cwd still gets the defaults for its other keys.
    EXPECT_EQ(m.drive.sectorsPerCluster, 4u);
    EXPECT_EQ(m.drive.totalClusters, 10000u);
    // An empty object is a complete scenario. The program moves back from C:\UTIL to the root, and
    // \UTIL gives way to a single root directory.
    ASSERT_TRUE(kova::simrun::ParseScenario("{}", m, error));
    EXPECT_EQ(m.program, "C:\\KOVA.EXE");
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(m.drive.dirs.size(), 1u);
    EXPECT_EQ(m.drive.dirs[0].path, "\\");
}

}  // namespace
