// fault-sweep: the fault sweep over scenario files of one's choosing, or
// one run with a fault of one's choosing.
//   fault-sweep FILE|DIR...                 sweep; summary, findings, status 1 on any
//   fault-sweep --fault OP:N:once|on:CODE FILE
//                                           one run: kova-sim's result, then the verdict
// A file is a plain scenario or a case file with a "scenario" member; OP is
// one of find-first find-next open size close erase dev-info drive
// current-dir keys console, or "service" for every service
// call from the Nth on.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim_verdict.h"
#include "platform/sim/sim_pc.h"
#include "scenario_files.h"
#include "simrun/runner.h"
#include "sweep.h"

namespace {

using namespace kova;
namespace fs = std::filesystem;

int Usage() {
    std::cerr << "usage: fault-sweep FILE|DIR...\n"
                 "       fault-sweep --fault OP:N:once|on:CODE [--engine passes|indexed] FILE\n";
    return 2;
}

bool ParseFault(const std::string& text, fault::Fault& f) {
    std::stringstream in(text);
    std::string op, nth, when, code;
    if (!std::getline(in, op, ':') || !std::getline(in, nth, ':') || !std::getline(in, when, ':') ||
        !std::getline(in, code))
        return false;
    if (op == "service") {
        f.ops = fault::kServiceOps;
    } else if (const auto one = fault::OpFromName(op)) {
        f.ops = fault::Only(*one);
    } else {
        return false;
    }
    if (when != "once" && when != "on") return false;
    try {
        f.nth = std::stoull(nth);
        f.code = static_cast<uint16_t>(std::stoul(code));
    } catch (const std::exception&) {
        return false;
    }
    f.persistent = when == "on";
    return f.nth >= 1;
}

faulttest::ScenarioSet Load(const std::vector<std::string>& paths) {
    faulttest::ScenarioSet set;
    for (const std::string& p : paths) {
        if (fs::is_directory(p))
            faulttest::AddScenarios(p, p, set);
        else
            faulttest::AddScenarioFile(p, p, set);
    }
    return set;
}

int OneRun(const fault::Fault& f, const faulttest::NamedMachine& m, simrun::EngineKind engine) {
    sim::SimPc pc(m.machine);
    const uint64_t bound = fault::CallBound(m.machine);
    pc.SetCallLimit(bound);
    fault::FaultPlatform faulty(pc, f);
    faulty.SetCallLimit(bound, [] { throw sim::SimStepLimit{}; });
    const simrun::Outcome outcome = simrun::RunProgram(faulty, engine);
    std::cout << simrun::ResultJson(pc, outcome).dump(2) << "\n";
    const fault::Observed run = fault::RunWithFault(m.machine, f, bound, engine);
    std::cout << "fault: " << faulttest::Describe(f) << "; ended: " << fault::EndLabel(run) << "\n";
    const std::vector<std::string> problems = fault::Judge(run);
    for (const std::string& p : problems) std::cout << "finding: " << p << "\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    if (args[0] == "--fault") {
        fault::Fault f;
        simrun::EngineKind engine = simrun::EngineKind::Passes;
        if (args.size() == 5 && args[2] == "--engine" && (args[3] == "passes" || args[3] == "indexed")) {
            if (args[3] == "indexed") engine = simrun::EngineKind::Indexed;
            args.erase(args.begin() + 2, args.begin() + 4);
        }
        if (args.size() != 3 || !ParseFault(args[1], f)) return Usage();
        const faulttest::ScenarioSet set = Load({args[2]});
        for (const std::string& r : set.refused) std::cerr << "fault-sweep: " << r << "\n";
        if (set.machines.size() != 1) return 2;
        return OneRun(f, set.machines[0], engine);
    }
    const faulttest::ScenarioSet set = Load(args);
    for (const std::string& r : set.refused) std::cerr << "left out: " << r << "\n";
    if (set.machines.empty()) return 2;
    const faulttest::SweepResult r = faulttest::Sweep(set.machines, std::thread::hardware_concurrency());
    for (const std::string& p : r.problems) std::cout << "finding: " << p << "\n";
    for (const std::string& l : r.leftOut) std::cout << "left out: " << l << "\n";
    std::cout << faulttest::SummaryLine(r, set.machines.size() - r.leftOut.size()) << "\n";
    return r.problemCount == 0 ? 0 : 1;
}
