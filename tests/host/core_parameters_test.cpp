// What the core is handed for the mode the user gave: the previews a dry
// run asks for, "@" refused, the preview letter of "!" never taken from a
// command line, and a mode or mask given as an option handed over as its
// parameter, or refused where the parameters give it too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/hosted/run/core_parameters.h"
#include "platform/hosted/run/options.h"

namespace kova::host {
namespace {

using Args = std::vector<std::string>;

TEST(CoreParameters, ADryRunHandsOverThePreviewOfEachMode) {
    const std::string bangPreview(1, kEraseGroupPreviewLetter);
    const struct {
        Args given;
        bool dryRun;
        Args handed;
        bool refused;
    } cases[] = {
        {{"!"}, false, {"!"}, false},
        {{"#5G", "+*.log"}, false, {"#5G", "+*.log"}, false},
        {{"@"}, false, {"@"}, false},
        {{"!"}, true, {bangPreview}, false},
        {{"!x"}, true, {bangPreview + "x"}, false},  // refused by the core as "!x" is
        {{"#5G", "+*.log"}, true, {"%5G", "+*.log"}, false},
        {{"$/tmp/big.iso"}, true, {"&/tmp/big.iso"}, false},
        {{"?"}, true, {"?"}, false},
        {{"%5G"}, true, {"%5G"}, false},
        {{"&big.iso"}, true, {"&big.iso"}, false},
        {{"@"}, true, {""}, true},
        {{"@", "+*.log"}, true, {"", "+*.log"}, true},
        {{"x"}, true, {"x"}, false},
        {{""}, true, {""}, false},
        {{}, true, {}, false},
        {{bangPreview}, false, {""}, false},  // only the option asks for that preview
        {{bangPreview + "x"}, true, {""}, false},
    };
    for (const auto& c : cases) {
        const CoreParameters p = CoreParametersOf(c.given, c.dryRun);
        EXPECT_EQ(p.parameters, c.handed) << testing::PrintToString(c.given) << " " << c.dryRun;
        EXPECT_EQ(p.previewRefused, c.refused) << testing::PrintToString(c.given);
    }
}

TEST(CoreParameters, AModeOrMaskOptionIsHandedOverAsItsParameterAndRefusedWhereOneIsGivenToo) {
    const std::string bangPreview(1, kEraseGroupPreviewLetter);
    using C = ParameterConflict;
    const struct {
        Args args;  // the command line
        Args handed;
        Args given;
        C conflict;
    } cases[] = {
        {{"--list"}, {"?"}, {"?"}, C::None},
        {{"--ask"}, {"@"}, {"@"}, C::None},
        {{"--oldest"}, {"!"}, {"!"}, C::None},
        {{"--free=5G", "+*.log"}, {"#5G", "+*.log"}, {"#5G", "+*.log"}, C::None},
        {{"--room-for=big.iso"}, {"$big.iso"}, {"$big.iso"}, C::None},
        {{"--free="}, {"#"}, {"#"}, C::None},  // refused by the core as "#" is
        {{"-n", "--oldest"}, {bangPreview}, {"!"}, C::None},
        {{"-n", "--free=5G"}, {"%5G"}, {"#5G"}, C::None},
        {{"-n", "--room-for=x"}, {"&x"}, {"$x"}, C::None},
        {{"-n", "--list"}, {"?"}, {"?"}, C::None},
        {{"-n", "--ask"}, {""}, {"@"}, C::None},  // refused as "-n @" is
        {{"--list", "x"}, {"?", "x"}, {"?", "x"}, C::None},      // the core says 7
        {{"--list", "+a", "b"}, {"?", "+a", "b"}, {"?", "+a", "b"}, C::None},  // and 5
        {{"--mask=*.log", "!"}, {"!", "+*.log"}, {"!", "+*.log"}, C::None},
        {{"--mask=*.log", "--free=1G"}, {"#1G", "+*.log"}, {"#1G", "+*.log"}, C::None},
        {{"--mask=*.log", "-n", "#1G"}, {"%1G", "+*.log"}, {"#1G", "+*.log"}, C::None},
        {{"--mask=", "?"}, {"?", "+"}, {"?", "+"}, C::None},
        {{"--mask=a", "+b"}, {"+b", "+a"}, {"+b", "+a"}, C::None},  // no mode: the core says 6
        {{"--free=1G", "!"}, {""}, {"!"}, C::ModeTwice},
        {{"--list", "#5G", "+a"}, {"", "+a"}, {"#5G", "+a"}, C::ModeTwice},
        {{"-n", "--oldest", "@"}, {""}, {"@"}, C::ModeTwice},
        {{"--mask=a", "!", "+b"}, {"!", ""}, {"!", "+b"}, C::MaskTwice},
        {{"--mask=a", "--list", "+b"}, {"?", ""}, {"?", "+b"}, C::MaskTwice},
        {{"--mask=a", "!", "+b", "c"}, {"!", "", "c"}, {"!", "+b", "c"}, C::MaskTwice},  // the core says 5
        {{"--mask=a"}, {"", "+a"}, {}, C::MaskWithoutMode},
        {{"-n", "--mask=a"}, {"", "+a"}, {}, C::MaskWithoutMode},
        {{"-n"}, {}, {}, C::None},  // the help screen, as with no options
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = ParseOptions(c.args);
        ASSERT_EQ(parsed.error, "") << testing::PrintToString(c.args);
        const CoreParameters p = CoreParametersOf(parsed.options);
        EXPECT_EQ(p.parameters, c.handed) << testing::PrintToString(c.args);
        EXPECT_EQ(p.given, c.given) << testing::PrintToString(c.args);
        EXPECT_EQ(p.conflict, c.conflict) << testing::PrintToString(c.args);
    }
}

TEST(CoreParameters, LimitsAloneRunAsALetterOfTheirOwnJoinATargetAndRefuseEveryOtherMode) {
    const std::string run(1, kLimitsLetter), preview(1, kLimitsPreviewLetter);
    using C = ParameterConflict;
    const struct {
        Args args;
        Args handed;
        bool refused;  // limits with a mode that has no space target
        C conflict;
    } cases[] = {
        {{"--max-size=1G"}, {run}, false, C::None},
        {{"-n", "--max-size=1G"}, {preview}, false, C::None},
        {{"--older-than=1d", "+*.log"}, {run, "+*.log"}, false, C::None},
        {{"--older-than=1d", "--mask=*.log"}, {run, "+*.log"}, false, C::None},
        {{"--older-than=1d", "--mask=a", "+b"}, {run, ""}, false, C::MaskTwice},  // the core says 7
        {{"--max-delete=3", "#1G"}, {"#1G"}, false, C::None},
        {{"-n", "--free-inodes=5", "#1G"}, {"%1G"}, false, C::None},
        {{"--max-size=1G", "--free=5G"}, {"#5G"}, false, C::None},
        {{"--max-size=1G", "&big.iso"}, {"&big.iso"}, false, C::None},
        {{"--max-size=1G", "!"}, {""}, true, C::None},
        {{"--max-size=1G", "--list"}, {""}, true, C::None},
        {{"--whole-groups", "@"}, {""}, true, C::None},
        {{"--max-size=1G", run}, {""}, false, C::None},  // a letter only the platform gives
        {{"#1G"}, {"#1G"}, false, C::None},                // no limit: as ever
        {{preview}, {""}, false, C::None},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = ParseOptions(c.args);
        ASSERT_EQ(parsed.error, "") << testing::PrintToString(c.args);
        const CoreParameters p = CoreParametersOf(parsed.options);
        EXPECT_EQ(p.parameters, c.handed) << testing::PrintToString(c.args);
        EXPECT_EQ(p.limitsRefused, c.refused) << testing::PrintToString(c.args);
        EXPECT_EQ(p.conflict, c.conflict) << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace kova::host
