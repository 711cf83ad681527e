// The verdict of the system-call sweep catches each way a run can lie
// about a failed call, and passes a run that tells the truth about it.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "call_verdict.h"

namespace kova::syscalltest {
namespace {

// Judges hand-made observations, so no program is started. Each case copies one honest run, lets
// its change bend the copy, and has Judge set the two side by side; a case without a finding wants
// an empty list, the others want their words somewhere among the problems. The last test leaves
// Judge aside and checks that ReadReportOf gets the same listing from terminal text and from JSON
// Lines.
const std::string kSummary = ">>> Directory DIR uses 8192 bytes,\n>>> 8192 are erasable.\n\n";
const std::string kCleanOut = kSummary +
                              " - old.txt 4096 4096 (2001-01-01) [12:00:00] - deleted (4096).\n"
                              ">>> 1 file(s) deleted [0].\n";

// old.txt is in before, missing from after and reported deleted, so the three agree. Fields not
// set here keep the defaults of Observed (no timeout, no signal, terminal restored), and a change
// need only set what differs.
Observed CleanRun() {
    Observed o;
    o.exit = 0;
    o.out = kCleanOut;
    o.before = {"old.txt", "new.bin", "ro.txt"};
    o.after = {"new.bin", "ro.txt"};
    return o;
}

const Fixture kFile{"erase", {"!"}, ReportTo::File};
const Fixture kTerminal{"erase on a terminal", {"!"}, ReportTo::Terminal};

struct Case {
    const char* what;
    std::function<void(Observed&)> change;
    const char* finding;  // a part of a problem expected; nullptr: none at all
    // Serves the cases that name no fixture; the two that depend on a terminal pass &kTerminal.
    const Fixture* fixture = &kFile;
};

TEST(CallVerdict, TellsEachLieAndPassesTheTruth) {
    const Case cases[] = {
        {"the clean run itself", [](Observed&) {}, nullptr},
        {"a failed erase told with 10",
         [](Observed& o) {
             // Status and final line both say 10, and old.txt is listed without a deleted mark and
             // still present, so the failure is told consistently.
             o.exit = 10;
             o.after = o.before;
             o.out = kSummary +
                     " - old.txt 4096 4096 (2001-01-01) [12:00:00]\n"
                     ">>> Unknown error: file \"old.txt\" could not be deleted [10].\n";
             o.err = "kova: \"old.txt\" could not be deleted: Read-only file system\n";
         },
         nullptr},
        {"a report write that failed, told with 13 before the erase",
         [](Observed& o) {
             o.exit = 13;
             o.after = o.before;
             // The report stops after the summary, so no final line can contradict 13; standard
             // error carries the message.
             o.out = kSummary;
             o.err = "kova: cannot write the report to standard output: No space left on device\n";
         },
         nullptr},
        {"the terminal gone, 255 on a terminal",
         [](Observed& o) {
             o.exit = 255;
             o.after = o.before;
             o.out = kSummary;
         },
         nullptr, &kTerminal},
        {"a hang", [](Observed& o) { o.timedOut = true; }, "did not end"},
        {"a crash", [](Observed& o) { o.signal = SIGSEGV, o.exit = -1; }, "signal 11"},
        {"a broken pipe is no crash", [](Observed& o) { o.signal = SIGPIPE, o.exit = -1; }, nullptr},
        {"a status kova never gives", [](Observed& o) { o.exit = 12; }, "never gives"},
        {"255 off the terminal", [](Observed& o) { o.exit = 255; }, "never gives"},
        {"the terminal left raw", [](Observed& o) { o.terminalRestored = false; }, "terminal", &kTerminal},
        {"a file skipped and success claimed",
         [](Observed& o) {
             // This report agrees with itself: nothing deleted, nothing gone, status 0. Only the
             // comparison with the clean run, which deleted old.txt under the same status, shows
             // the lie.
             o.out = kSummary + ">>> 0 file(s) deleted [0].\n";
             o.after = o.before;
         },
         "as in the clean run"},
        {"a failure told as nothing to do",
         [](Observed& o) {
             // The final line says 2 as well and no file is gone, so the finding rests on 2 being
             // neither the clean run's status nor one that tells of a failure.
             o.exit = 2;
             o.after = o.before;
             o.out = kSummary + ">>> There is enough free space already [2].\n";
         },
         "told as another outcome"},
        {"a summary that changed under the same status",
         [](Observed& o) {
             // Replaces the first summary line only: its newline is at index 34, so the clean
             // output is kept from index 35 on, listing and final line included.
             o.out = ">>> Directory DIR uses 0 bytes,\n" + kCleanOut.substr(kSummary.find("\n") + 1);
         },
         "summary"},
        {"reported deleted but still there", [](Observed& o) { o.after = o.before; }, "still there"},
        {"erased without a word",
         [](Observed& o) {
             // after stays as in the clean run, with old.txt gone, while the report ends before
             // listing it. The message on standard error keeps 13 itself explained.
             o.exit = 13;
             o.out = kSummary;
             o.err = "kova: cannot write the report to standard output: No space left on device\n";
         },
         "without reporting it"},
        {"a file erased that may never go",
         [](Observed& o) {
             // Report and directory agree that ro.txt went, so agreement between them is not
             // enough to pass.
             o.after = {"new.bin"};
             o.out = kSummary +
                     " - old.txt 4096 4096 (2001-01-01) [12:00:00] - deleted (4096).\n"
                     " - ro.txt 4096 8192 (1999-01-01) [12:00:00] - deleted (8192).\n"
                     ">>> 2 file(s) deleted [0].\n";
         },
         "may never go"},
        {"a final line that says another code", [](Observed& o) { o.exit = 14; }, "final line says 0"},
        {"13 without a word on standard error",
         [](Observed& o) {
             // The same run as the accepted 13 above, except that err stays empty.
             o.exit = 13;
             o.after = o.before;
             o.out = kSummary;
         },
         "nothing on standard error"},
    };
    const Observed clean = CleanRun();
    for (const Case& c : cases) {
        // A fresh copy for each case, so that no change carries over into the next.
        Observed run = clean;
        c.change(run);
        const std::vector<std::string> problems = Judge(*c.fixture, clean, run, CallFault{"statx", 1, false, 5});
        // Has to come before the search below, which cannot take a null finding.
        if (c.finding == nullptr) {
            EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems.front());
            continue;
        }
        // One change may break several rules at once, so the finding may be in any of the
        // problems, not just the first.
        std::string all;
        for (const std::string& p : problems) all += p + "; ";
        EXPECT_NE(all.find(c.finding), std::string::npos) << c.what << ": " << (all.empty() ? "no problem" : all);
    }
}

TEST(CallVerdict, ReadsTextOnATerminalAndJsonAlike) {
    // "NOT deleted" contains the word "deleted", so b.log checks that the reader does not take the
    // word alone for an erased file.
    const ReadReport text = ReadReportOf(
        "\x1b[2K\r - a.log 4096 4096 (2001-01-01) [12:00:00] - deleted (4096).\r\n"
        " - b.log 4096 8192 (2001-01-01) [12:00:00] - NOT deleted (8192).\r\n>>> 1 file(s) deleted [0].\r\n",
        false);
    const ReadReport json = ReadReport(
        ReadReportOf("{\"type\":\"file\",\"name\":\"a.log\",\"fate\":\"deleted\"}\n"
                     "{\"type\":\"file\",\"name\":\"b.log\",\"fate\":\"listed\"}\n{\"type\":\"end\",\"code\":0}\n",
                     true));
    for (const ReadReport& r : {text, json}) {
        EXPECT_EQ(r.order, (std::vector<std::string>{"a.log", "b.log"}));
        EXPECT_TRUE(r.deleted.at("a.log"));
        EXPECT_FALSE(r.deleted.at("b.log"));
        // finalCode is optional, and an empty one does not equal 0, so a final line that was
        // missed fails here too.
        EXPECT_EQ(r.finalCode, 0);
    }
}

}  // namespace
}  // namespace kova::syscalltest
