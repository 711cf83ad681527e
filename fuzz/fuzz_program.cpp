// Fuzz target: the whole program on the simulated PC, with the command
// tail, the drive, the directories, the keys and one platform fault drawn
// from the input. Any run that does not end within its bound, ends with a
// code the program cannot give, or loses a file it did not report deleted
// is a finding.
#include <cstdio>
#include <cstdlib>

#include "machine_bytes.h"
#include "platform/fault/sim_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kova::fuzz::FuzzCase c = kova::fuzz::ReadCase(data, size);
    const kova::fault::Observed run =
        kova::fault::RunWithFault(c.machine, c.fault, kova::fault::CallBound(c.machine));
    const std::vector<std::string> problems = kova::fault::Judge(run);
    if (problems.empty()) return 0;
    std::fprintf(stderr, "tail \"%s\", ended %s\n", c.machine.tail.c_str(), kova::fault::EndLabel(run).c_str());
    for (const std::string& p : problems) std::fprintf(stderr, "finding: %s\n", p.c_str());
    std::abort();
}
