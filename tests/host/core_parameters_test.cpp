// What the core is handed for the mode the user gave: the previews a dry
// run asks for, "@" refused, and the preview letter of "!" never taken
// from a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/hosted/run/core_parameters.h"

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

}  // namespace
}  // namespace kova::host
