// The fault sweep (see sweep.h).
#include "sweep.h"

#include <algorithm>
#include <mutex>

#include "ends_in_order.h"
#include "in_parallel.h"
#include "sim_verdict.h"
#include "platform/platform.h"

namespace kova::faulttest {
namespace {

using fault::Fault;
using fault::Op;

constexpr size_t kProblemsKept = 20;
constexpr uint16_t kDriveNotReady = kDosCriticalBase + 2;

// Representative codes: an ordinary refusal and a device error; a scan may
// also just end early.
std::vector<uint16_t> CodesFor(Op op) {
    if (op == Op::FindFirst || op == Op::FindNext) return {kDosNoMoreFiles, kDriveNotReady};
    return {kDosAccessDenied, kDriveNotReady};
}

// Every call up to the budget of one kind; beyond it the first and last
// third of the budget and an even spread between them.
std::vector<uint64_t> CallsToFail(uint64_t calls, uint64_t budget) {
    std::vector<uint64_t> ns;
    if (calls <= budget) {
        for (uint64_t n = 1; n <= calls; ++n) ns.push_back(n);
        return ns;
    }
    const uint64_t edge = budget / 3;
    const uint64_t stride = (calls - 2 * edge) / std::max<uint64_t>(1, budget - 2 * edge) + 1;
    for (uint64_t n = 1; n <= edge; ++n) ns.push_back(n);
    for (uint64_t n = edge + stride; n <= calls - edge; n += stride) ns.push_back(n);
    for (uint64_t n = calls - edge + 1; n <= calls; ++n) ns.push_back(n);
    return ns;
}

// The simulated PC finds a name by a walk through its directory, so a run
// over thousands of files takes a good part of a second: such scenarios
// get fewer calls per operation, and past kLargestSwept none.
constexpr size_t kFullBudgetUpTo = 100;
constexpr uint64_t kEntryCallsBudget = 20000;
constexpr uint64_t kLeastBudget = 6;
constexpr size_t kLargestSwept = 5000;

size_t EntriesOf(const sim::Machine& m) {
    size_t n = 0;
    for (const sim::Directory& d : m.drive.dirs) n += d.entries.size();
    return n;
}

uint64_t BudgetFor(const sim::Machine& m) {
    const size_t entries = EntriesOf(m);
    if (entries <= kFullBudgetUpTo) return kCallsPerOperation;
    return std::max(kLeastBudget, kEntryCallsBudget / entries);
}

void PlanOp(Op op, uint64_t calls, uint64_t budget, std::vector<Fault>& plan) {
    for (const uint64_t n : CallsToFail(calls, budget)) {
        if (fault::EndsProcess(op)) {
            plan.push_back(Fault{fault::Only(op), n, false, 0});
            continue;
        }
        const std::vector<uint16_t> codes = fault::TakesCode(op) ? CodesFor(op) : std::vector<uint16_t>{0};
        for (uint16_t code : codes)
            for (bool persistent : {false, true}) plan.push_back(Fault{fault::Only(op), n, persistent, code});
    }
}

struct Shared {
    std::mutex lock;
    SweepResult result;
};

void Record(Shared& shared, const SweepResult& local) {
    std::lock_guard<std::mutex> guard(shared.lock);
    SweepResult& r = shared.result;
    r.runs += local.runs;
    for (const auto& [end, n] : local.ends) r.ends[end] += n;
    r.problemCount += local.problemCount;
    for (const std::string& p : local.problems)
        if (r.problems.size() < kProblemsKept) r.problems.push_back(p);
}

void Note(SweepResult& local, const std::string& scenario, const std::string& fault,
          const std::vector<std::string>& problems) {
    local.problemCount += problems.size();
    for (const std::string& p : problems)
        if (local.problems.size() < kProblemsKept) local.problems.push_back(scenario + ", " + fault + ": " + p);
}

using kova::sweeps::InParallel;

// One faulted run to make: which scenario, with which engine, under which
// fault. A fault at the nth call lands elsewhere when the engines make
// different calls, so each engine gets its own plan from its own clean run.
struct Job {
    size_t scenario;
    simrun::EngineKind engine;
    Fault fault;
};

constexpr simrun::EngineKind kEngines[] = {simrun::EngineKind::Passes, simrun::EngineKind::Indexed};
constexpr size_t kEngineCount = 2;

std::string Named(const NamedMachine& m, simrun::EngineKind engine) {
    return engine == simrun::EngineKind::Passes ? m.name : m.name + " (indexed engine)";
}

}  // namespace

std::vector<Fault> PlanFaults(const std::vector<uint64_t>& calls, uint64_t budget) {
    std::vector<Fault> plan;
    uint64_t serviceCalls = 0;
    for (size_t i = 0; i < calls.size() && i < fault::kOpCount; ++i) {
        const Op op = static_cast<Op>(i);
        PlanOp(op, calls[i], budget, plan);
        if (fault::Contains(fault::kServiceOps, op)) serviceCalls += calls[i];
    }
    // The drive failing for good from some call on, whatever that call is.
    for (const uint64_t n : CallsToFail(serviceCalls, budget))
        plan.push_back(Fault{fault::kServiceOps, n, true, kDriveNotReady});
    return plan;
}

std::string Describe(const Fault& f) {
    const std::string code = f.code != 0 ? " with " + std::to_string(f.code) : "";
    if (f.ops == fault::kServiceOps)
        return "every service call from " + std::to_string(f.nth) + " on fails" + code;
    std::string ops;
    for (size_t i = 0; i < fault::kOpCount; ++i)
        if (fault::Contains(f.ops, static_cast<Op>(i))) {
            if (!ops.empty()) ops += '+';
            ops += fault::OpName(static_cast<Op>(i));
        }
    return ops + " call " + std::to_string(f.nth) + (f.persistent ? " and later fail" : " fails once") + code;
}

SweepResult Sweep(const std::vector<NamedMachine>& machines, unsigned threads) {
    // First the clean runs, which count the calls; then every faulted run
    // of every scenario as one list, so a big scenario spreads over the
    // threads as well.
    Shared shared;
    std::vector<std::vector<uint64_t>> calls(machines.size() * kEngineCount);
    InParallel(calls.size(), threads, [&](size_t unit) {
        const size_t i = unit / kEngineCount;
        const simrun::EngineKind engine = kEngines[unit % kEngineCount];
        if (EntriesOf(machines[i].machine) > kLargestSwept) return;
        const fault::Observed clean =
            fault::RunWithFault(machines[i].machine, Fault{}, fault::CallBound(machines[i].machine), engine);
        calls[unit].assign(clean.calls.begin(), clean.calls.end());
        SweepResult local;
        Note(local, Named(machines[i], engine), "clean run", fault::Judge(clean));
        Record(shared, local);
    });
    std::vector<Job> jobs;
    for (size_t i = 0; i < machines.size(); ++i) {
        if (EntriesOf(machines[i].machine) > kLargestSwept) {
            shared.result.leftOut.push_back(machines[i].name + ": " + std::to_string(EntriesOf(machines[i].machine)) +
                                            " entries, too many to sweep");
            continue;
        }
        for (size_t k = 0; k < kEngineCount; ++k)
            for (const Fault& f : PlanFaults(calls[i * kEngineCount + k], BudgetFor(machines[i].machine)))
                jobs.push_back(Job{i, kEngines[k], f});
    }
    constexpr size_t kJobsPerBatch = 4;
    InParallel((jobs.size() + kJobsPerBatch - 1) / kJobsPerBatch, threads, [&](size_t batch) {
        SweepResult local;
        for (size_t j = batch * kJobsPerBatch; j < std::min(jobs.size(), (batch + 1) * kJobsPerBatch); ++j) {
            const NamedMachine& m = machines[jobs[j].scenario];
            const fault::Observed run =
                fault::RunWithFault(m.machine, jobs[j].fault, fault::CallBound(m.machine), jobs[j].engine);
            ++local.runs;
            ++local.ends[fault::EndLabel(run)];
            Note(local, Named(m, jobs[j].engine), Describe(jobs[j].fault), fault::Judge(run));
        }
        Record(shared, local);
    });
    return shared.result;
}

std::string SummaryLine(const SweepResult& r, size_t scenarios) {
    std::string s = "fault sweep: " + std::to_string(r.runs) + " faulted runs over " + std::to_string(scenarios) +
                    " scenarios, " + std::to_string(r.problemCount) + " problems; ended in:";
    bool first = true;
    for (const auto& [end, n] : sweeps::EndsInOrder(r.ends)) {
        s += (first ? " exit " : ", exit ") + end + " x" + std::to_string(n);
        first = false;
    }
    return s;
}

}  // namespace kova::faulttest
