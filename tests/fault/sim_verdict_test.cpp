// The verdict on a run: reading which files the report says were deleted,
// and catching a run that lost a file, erased in a preview, changed an
// attribute or ended with a code the program cannot give.
#include <gtest/gtest.h>

#include "sim_verdict.h"

namespace kova::fault {
namespace {

// One output text paired with the three fields ReadReport should fill from it. An erased file
// counts in both erased and processed, while a previewed or merely listed one raises processed to
// 1 and leaves erased empty.
struct ReportCase {
    const char* about;
    std::string stdoutBytes;
    std::vector<std::string> erased;
    int processed;
    std::string unfinished;
};

// The test list shows a case by what it is about.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.about; }

class Report : public testing::TestWithParam<ReportCase> {};

// The names in erased are compared as a vector, so their order matters too. EXPECT rather than
// ASSERT lets one run show a mismatch in each of the three fields.
TEST_P(Report, ReadsTheResultWordsOfEveryListedFile) {
    const ReportCase& c = GetParam();
    const ReportedFiles r = ReadReport(c.stdoutBytes);
    EXPECT_EQ(r.erased, c.erased);
    EXPECT_EQ(r.processed, c.processed);
    EXPECT_EQ(r.unfinished, c.unfinished);
}

// The opening bracket after "deleted" decides the count: "NOT deleted (2048)." gives processed 1,
// but the refusal "NOT deleted." gives 0. A refused file is still finished, so unfinished stays
// empty; it holds a name only where the text stops before the result words, even if the " - "
// ahead of them is already out.
INSTANTIATE_TEST_SUITE_P(
    Lines, Report,
    testing::Values(
        ReportCase{"erased", " - A.TXT 2048 2048 (1991-8-5) [9:30:4] - deleted (2048).\r\n", {"A.TXT"}, 1, ""},
        ReportCase{"asked, then erased",
                   " - A.TXT 2048 2048 (1991-8-5) [9:30:4]\r\n>>> Delete file \"A.TXT\" [Y/N/Esc]? - deleted "
                   "(2048).\r\n",
                   {"A.TXT"}, 1, ""},
        ReportCase{"refused",
                   " - A.TXT 2048 2048 (1991-8-5) [9:30:4]\r\n>>> Delete file \"A.TXT\" [Y/N/Esc]? - NOT "
                   "deleted.\r\n",
                   {}, 0, ""},
        ReportCase{"previewed", " - A.TXT 2048 2048 (1991-8-5) [9:30:4] - would be deleted (2048).\r\n", {}, 1, ""},
        ReportCase{"listed", " - A.TXT 2048 2048 (1991-8-5) [9:30:4] - NOT deleted (2048).\r\n", {}, 1, ""},
        ReportCase{"a name that reads like the words",
                   " - deleted 2048 2048 (1991-8-5) [9:30:4] - deleted (2048).\r\n", {"deleted"}, 1, ""},
        ReportCase{"listed after the continue prompt",
                   ">>> Press return to continue preview :  - D.TXT 512 2048 (1990-1-1) [10:0:2] - NOT deleted "
                   "(2048).\r\n",
                   {}, 1, ""},
        ReportCase{"cut short after the listing", " - A.TXT 2048 2048 (1991-8-5) [9:30:4]", {}, 0, "A.TXT"},
        ReportCase{"cut short inside the words", " - B 2048 2048 (1991-8-5) [9:30:4] - ", {}, 0, "B"}));

// Builds the smallest machine for a verdict: a root directory with A.TXT as its only entry, and
// the given command tail. Size, date and attribute keep the defaults of sim::Entry.
sim::Machine OneFile(const char* tail) {
    sim::Machine m;
    sim::Directory root;
    root.path = "\\";
    sim::Entry e;
    e.name = "A.TXT";
    root.entries.push_back(e);
    m.drive.dirs.push_back(root);
    m.tail = tail;
    return m;
}

// Puts together an Observed by hand, without running the program, so a test can pair any exit
// code, output and drive state. The attribute is set before the entries are cleared because
// entries[0] must still exist; with fileGone, attrAfter has no effect. The sound cases that keep
// the file need the default 0x20 to equal the attribute a fresh sim::Entry has.
Observed Ended(const char* tail, int code, const std::string& out, bool fileGone, uint8_t attrAfter = 0x20) {
    Observed run;
    run.before = OneFile(tail);
    run.after = run.before;
    run.after.drive.dirs[0].entries[0].attr = attrAfter;
    if (fileGone) run.after.drive.dirs[0].entries.clear();
    run.outcome.exit = code;
    run.stdoutBytes = out;
    return run;
}

const std::string kErased = " - A.TXT 2048 2048 (1990-1-1) [0:0:0] - deleted (2048).\r\n";
// Stops where the result words would begin, so A.TXT is read as unfinished rather than erased.
const std::string kListed = " - A.TXT 2048 2048 (1990-1-1) [0:0:0]";

TEST(Verdict, ASoundRunHasNoFindings) {
    EXPECT_TRUE(Judge(Ended(" !", 0, kErased + "\r\n>>> 1 file(s) deleted [0].\r\n", true)).empty());
    EXPECT_TRUE(Judge(Ended("", 0, "", false)).empty()) << "the help screen has no final line";
    EXPECT_TRUE(Judge(Ended(" !", 255, kListed, true)).empty()) << "a break between erase and words";
    Observed paused = Ended(" !", 0, kListed, true);
    // No exit code while stepLimit stays unset stands for a run waiting for a key; with stepLimit
    // set it would be a run without end.
    paused.outcome.exit.reset();  // a page pause before the words waits for a key never given
    EXPECT_TRUE(Judge(paused).empty()) << "waiting between erase and words";
    EXPECT_TRUE(
        Judge(Ended(" !", 10, kListed + "\r\n>>> Unknown error: file \"A.TXT\" could not be deleted [10].\r\n", false))
            .empty());
}

TEST(Verdict, CatchesWhatMustNeverHappen) {
    // The loop below asks for some finding, not a particular one, so a new row tells most when it
    // departs from a sound run in a single point. The count row, for example, has one file erased
    // and reported, but a final line that claims 2. In the 0x21 row, exit 255 excuses missing
    // output but not the read-only bit added to 0x20.
    const struct {
        const char* about;
        Observed run;
    } cases[] = {
        {"gone unreported", Ended(" !", 1, ">>> No file deleted [1].\r\n", true)},
        {"reported but still there", Ended(" !", 0, kErased + ">>> 1 file(s) deleted [0].\r\n", false)},
        {"listed, gone, and no break", Ended(" !", 10, kListed + ">>> x [10].\r\n", true)},
        {"a preview erased", Ended(" %1", 0, ">>> 0 file(s) could have been deleted [0].\r\n", true)},
        {"a code the program cannot give", Ended(" !", 13, "", false)},
        {"a code without its final line", Ended(" !", 1, "", false)},
        {"not deleted, says code 10, yet gone",
         Ended(" !", 10, kListed + "\r\n>>> Unknown error: file \"A.TXT\" could not be deleted [10].\r\n", true)},
        {"a preview that cleared the archive bit",
         Ended(" %1", 0, ">>> 0 file(s) could have been deleted [0].\r\n", false, 0x00)},
        {"a break in a preview that left its mark", Ended(" %1", 255, "", false, 0x21)},
        {"a listing that changed an attribute",
         Ended(" ?", 0, ">>> 0 file(s) could have been deleted [0].\r\n", false, 0x00)},
        {"a count that is not the truth", Ended(" !", 0, kErased + ">>> 2 file(s) deleted [0].\r\n", true)},
    };
    for (const auto& c : cases) EXPECT_FALSE(Judge(c.run).empty()) << c.about;
    Observed hang = Ended(" !", 0, "", false);
    hang.outcome.exit.reset();
    hang.outcome.stepLimit = true;
    EXPECT_FALSE(Judge(hang).empty());
    EXPECT_EQ(EndLabel(hang), "no end");
}

// A failing size query or close of the program's own file is dropped and
// the run goes on: an exit with such a code is a finding, injected or set on
// the drive's KOVA.EXE.
TEST(Verdict, AnOwnSizeFailureIsNoExitCode) {
    Observed run = Ended(" !", 152, "", false);
    // The injected code equals the exit code, 152, and the run must still be a finding; EndLabel
    // prints the number all the same.
    run.injections.push_back(Injection{Op::Size, 1, 152});
    EXPECT_FALSE(Judge(run).empty());
    EXPECT_EQ(EndLabel(run), "152");
    Observed own = Ended(" !", 77, "", false);
    sim::Entry kova;
    kova.name = "KOVA.EXE";
    kova.fail.close = 77;
    own.before.drive.dirs[0].entries.push_back(kova);
    // Copied again so that KOVA.EXE is on both drives and they do not differ; what is left to
    // object to is exit 77, the code set on the entry's close.
    own.after = own.before;
    EXPECT_FALSE(Judge(own).empty());
}

}  // namespace
}  // namespace kova::fault
