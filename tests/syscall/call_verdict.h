// The verdict on one run with a failing system call, against the clean
// run of the same fixture: it ends by itself, with an exit status kova can
// give; a status other than the clean run's is one that says something
// failed (10, 13, 14, or 255 on a terminal); one equal to it comes with
// the same files listed, with the same fates, and the same files gone; the
// report's final line and the status agree; every file gone was reported,
// every file reported deleted is gone, and nothing that may never go went;
// a terminal is left in the mode it was found in.
#ifndef KOVA_TESTS_SYSCALL_CALL_VERDICT_H
#define KOVA_TESTS_SYSCALL_CALL_VERDICT_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faulty_run.h"
#include "fixtures.h"

namespace kova::syscalltest {

// What a report says: each file listed, by name, and whether it was
// reported deleted; the code of its final line, if it has one.
struct ReadReport {
    std::map<std::string, bool> deleted;  // name: reported deleted
    std::vector<std::string> order;       // the names in the order listed
    std::optional<int> finalCode;
    std::vector<std::string> summary;  // the text report's summary lines (">>> ..." before the listing)
    bool eraseDenied = false;  // the summary says this user can erase nothing in the directory
};

// Reads a text report (on a terminal too: CR and escape sequences are
// dropped) or JSON Lines.
ReadReport ReadReportOf(const std::string& out, bool json);

// The problems of the run; none when it told the truth.
std::vector<std::string> Judge(const Fixture& f, const Observed& clean, const Observed& run,
                               const CallFault& fault);

// How a run ended, for the summary: "0", "13", "signal 13", "timeout".
std::string EndLabel(const Observed& run);

}  // namespace kova::syscalltest

#endif
