// syscall-sweep: the system-call sweep by hand, or one run with a fault of
// one's choosing.
//   syscall-sweep                                  sweep; findings, summary, status 1 on any
//   syscall-sweep --calls                          each fixture's clean run: its calls by kind
//   syscall-sweep --fault NAME:N:once|on:ERRNO FIXTURE
//                                                  one run: its output, status and verdict
// FIXTURE is a fixture's name as --calls shows it. Needs root (each run
// mounts a tmpfs of its own).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "call_sweep.h"
#include "call_verdict.h"
#include "fault_errno.h"

namespace {

using namespace kova::syscalltest;

int Usage() {
    std::cerr << "usage: syscall-sweep\n"
                 "       syscall-sweep --calls\n"
                 "       syscall-sweep --fault NAME:N:once|on:ERRNO FIXTURE\n";
    return 2;
}

// A directory for the runs, gone at the end.
struct Base {
    std::string path;
    Base() {
        char tmpl[] = "/tmp/kova-syscall-sweep-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~Base() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

bool ParseFault(const std::string& text, CallFault& f) {
    const size_t a = text.find(':'), b = text.find(':', a + 1), c = text.find(':', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    f.call = text.substr(0, a);
    f.nth = std::strtoull(text.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
    const std::string when = text.substr(b + 1, c - b - 1);
    f.persistent = when == "on";
    f.err = kova::host::ErrnoFromName(text.substr(c + 1));
    return f.nth > 0 && (when == "on" || when == "once") && f.err > 0;
}

int Calls(const Base& base) {
    for (const Fixture& f : Fixtures()) {
        const Observed clean = RunFixture(KOVA_FAULTY_BINARY, base.path, f, CallFault{});
        std::cout << f.name << ": " << EndLabel(clean);
        for (const auto& [call, n] : clean.calls)
            if (n > 0) std::cout << " " << call << " " << n;
        std::cout << (clean.failure.empty() ? "" : " (" + clean.failure + ")") << "\n";
    }
    return 0;
}

int OneRun(const Base& base, const CallFault& fault, const Fixture& f) {
    const Observed clean = RunFixture(KOVA_FAULTY_BINARY, base.path, f, CallFault{});
    const Observed run = RunFixture(KOVA_FAULTY_BINARY, base.path, f, fault);
    std::cout << "--- standard output\n" << run.out << "--- standard error\n" << run.err << "---\n";
    std::cout << "fault: " << fault.Describe() << "; ended: " << EndLabel(run) << "\n";
    const std::vector<std::string> problems = Judge(f, clean, run, fault);
    for (const std::string& p : problems) std::cout << "finding: " << p << "\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Base base;
    if (base.path.empty()) return 2;
    if (args.size() == 1 && args[0] == "--calls") return Calls(base);
    if (!args.empty() && args[0] == "--fault") {
        CallFault fault;
        if (args.size() != 3 || !ParseFault(args[1], fault)) return Usage();
        const Fixture* f = FixtureNamed(args[2]);
        if (f == nullptr) return Usage();
        return OneRun(base, fault, *f);
    }
    if (!args.empty()) return Usage();
    const SweepResult r = Sweep(KOVA_FAULTY_BINARY, base.path, std::min(8u, std::thread::hardware_concurrency()));
    if (!r.notRun.empty()) std::cout << "not run: " << r.notRun << "\n";
    for (const std::string& p : r.problems) std::cout << "finding: " << p << "\n";
    std::cout << SummaryLine(r) << "\n";
    return r.problemCount == 0 && r.notRun.empty() ? 0 : 1;
}
