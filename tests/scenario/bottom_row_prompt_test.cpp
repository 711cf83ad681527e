// The "@" prompt under a listing line on the bottom row. A page check
// pauses before a line can begin there, so the report reaches the bottom
// row only where no page check pauses: here the device information of
// standard output fails from the first page check on, the output counts as
// redirected there, and the report scrolls on past row 25. The line end
// before the prompt then scrolls the listing line up to row 24, and its
// result words must follow it there, not stand alone on the prompt's row.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fault/fault_platform.h"
#include "numbered.h"
#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"

namespace {

using kova::simrun::EngineKind;

constexpr int kFiles = 30;

std::string Name(int i) { return kova::tests::Numbered(i < 10 ? "F0" : "F", i, ".TXT"); }

// One group of kFiles files of one cluster each, every one refused.
kova::sim::Machine ManyFilesAsked() {
    kova::sim::Machine m;
    m.tail = "@";
    m.program = "C:\\KOVA.EXE";
    kova::sim::Directory root{"\\", {}};
    for (int i = 0; i < kFiles; ++i) {
        kova::sim::Entry e;
        e.name = Name(i);
        e.size = 100;
        e.time = 0x14210000;  // 1 January 1990
        root.entries.push_back(e);
        m.keys.push_back(kova::sim::Key{kova::sim::Key::Kind::Code, 'n'});
    }
    m.drive.dirs.push_back(std::move(root));
    return m;
}

struct Engine {
    EngineKind kind;
    const char* name;
};

void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

class BottomRowPrompt : public testing::TestWithParam<Engine> {};

TEST_P(BottomRowPrompt, PutsTheResultWordsBehindTheListingLineItScrolledUp) {
    kova::sim::SimPc pc(ManyFilesAsked());
    kova::fault::Fault fault;
    fault.ops = kova::fault::Only(kova::fault::Op::DeviceInfo);
    fault.nth = 2;  // the first is start-up's test for redirection
    fault.persistent = true;
    kova::fault::FaultPlatform platform(pc, fault);
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(platform, GetParam().kind);
    ASSERT_TRUE(outcome.exit.has_value());
    EXPECT_EQ(*outcome.exit, 0);
    EXPECT_EQ(pc.pauses(), 0);
    // The last 22 listing lines fill rows 1 to 22, each with its words.
    constexpr int kFirstShown = kFiles - 22;
    for (int i = kFirstShown; i < kFiles; ++i) {
        const std::string line = " - " + Name(i) + " 2048 " + std::to_string(2048 * (i + 1)) +
                                 " (1990-1-1) [0:0:0] - NOT deleted.";
        EXPECT_EQ(pc.screen().RowText(i - kFirstShown + 1), line) << "row " << i - kFirstShown + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BottomRowPrompt,
                         testing::Values(Engine{EngineKind::Passes, "Passes"},
                                         Engine{EngineKind::Indexed, "Indexed"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
