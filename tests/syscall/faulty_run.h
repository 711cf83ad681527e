// One run of kova-faulty on a fresh copy of a fixture, with one system
// call failing as planned (or none), and everything the verdict looks at:
// how it ended, what it wrote, the names left, the terminal's mode.
#ifndef KOVA_TESTS_SYSCALL_FAULTY_RUN_H
#define KOVA_TESTS_SYSCALL_FAULTY_RUN_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "fixtures.h"

namespace kova::syscalltest {

// NAME:N:once|on:ERRNO, as kova-faulty reads it; empty for a clean run.
struct CallFault {
    std::string call;
    uint64_t nth = 0;
    bool persistent = false;
    int err = 0;

    bool Empty() const { return call.empty(); }
    std::string Plan() const;      // "statx:3:once:EIO"
    std::string Describe() const;  // "statx call 3 fails once with EIO"
};

struct Observed {
    bool timedOut = false;
    int exit = -1;  // the exit status, -1 when a signal ended it
    int signal = 0;
    std::string out;                        // the report: standard output, or all the terminal got
    std::string err;                        // standard error
    std::set<std::string> before, after;    // the names under the directory
    bool terminalRestored = true;           // on a terminal: its mode as before the run
    std::map<std::string, uint64_t> calls;  // a clean run's calls of each kind
    std::string failure;                    // what kept the run from being made
};

// Runs the fixture in a fresh directory under base, on a tmpfs of its own
// (so needs root); failure says why a run could not be made.
Observed RunFixture(const std::string& faultyBinary, const std::string& base, const Fixture& f,
                    const CallFault& fault);

}  // namespace kova::syscalltest

#endif
