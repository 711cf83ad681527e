// The fault sweep (see sweep.h).
#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

#include "platform/fault/sim_verdict.h"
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

// Every call up to this many of one kind; beyond it (a scenario with a
// directory of thousands of files) the first and last calls and an even
// spread between them, so the sweep keeps its time.
constexpr uint64_t kEveryCallUpTo = 600;
constexpr uint64_t kEdgeCalls = 200;

std::vector<uint64_t> CallsToFail(uint64_t calls) {
    std::vector<uint64_t> ns;
    if (calls <= kEveryCallUpTo) {
        for (uint64_t n = 1; n <= calls; ++n) ns.push_back(n);
        return ns;
    }
    const uint64_t stride = (calls - 2 * kEdgeCalls) / (kEveryCallUpTo - 2 * kEdgeCalls) + 1;
    for (uint64_t n = 1; n <= kEdgeCalls; ++n) ns.push_back(n);
    for (uint64_t n = kEdgeCalls + stride; n <= calls - kEdgeCalls; n += stride) ns.push_back(n);
    for (uint64_t n = calls - kEdgeCalls + 1; n <= calls; ++n) ns.push_back(n);
    return ns;
}

void PlanOp(Op op, uint64_t calls, std::vector<Fault>& plan) {
    for (const uint64_t n : CallsToFail(calls)) {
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

void SweepOne(const NamedMachine& m, SweepResult& local) {
    const uint64_t bound = fault::CallBound(m.machine);
    const fault::Observed clean = fault::RunWithFault(m.machine, Fault{}, bound);
    Note(local, m.name, "clean run", fault::Judge(clean));
    const std::vector<uint64_t> calls(clean.calls.begin(), clean.calls.end());
    for (const Fault& f : PlanFaults(calls)) {
        const fault::Observed run = fault::RunWithFault(m.machine, f, bound);
        ++local.runs;
        ++local.ends[fault::EndLabel(run)];
        Note(local, m.name, Describe(f), fault::Judge(run));
    }
}

}  // namespace

std::vector<Fault> PlanFaults(const std::vector<uint64_t>& calls) {
    std::vector<Fault> plan;
    uint64_t serviceCalls = 0;
    for (size_t i = 0; i < calls.size() && i < fault::kOpCount; ++i) {
        const Op op = static_cast<Op>(i);
        PlanOp(op, calls[i], plan);
        if (fault::Contains(fault::kServiceOps, op)) serviceCalls += calls[i];
    }
    // The drive failing for good from some call on, whatever that call is.
    for (const uint64_t n : CallsToFail(serviceCalls))
        plan.push_back(Fault{fault::kServiceOps, n, true, kDriveNotReady});
    return plan;
}

std::string Describe(const Fault& f) {
    const std::string code = f.code != 0 ? " with " + std::to_string(f.code) : "";
    if (f.ops == fault::kServiceOps)
        return "every service call from " + std::to_string(f.nth) + " on fails" + code;
    std::string ops;
    for (size_t i = 0; i < fault::kOpCount; ++i)
        if (fault::Contains(f.ops, static_cast<Op>(i)))
            ops += (ops.empty() ? "" : "+") + std::string(fault::OpName(static_cast<Op>(i)));
    return ops + " call " + std::to_string(f.nth) + (f.persistent ? " and later fail" : " fails once") + code;
}

SweepResult Sweep(const std::vector<NamedMachine>& machines, unsigned threads) {
    Shared shared;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        SweepResult local;
        for (size_t i = next++; i < machines.size(); i = next++) SweepOne(machines[i], local);
        Record(shared, local);
    };
    std::vector<std::thread> pool;
    const unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(machines.size())));
    for (unsigned i = 0; i < n; ++i) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    return shared.result;
}

std::string SummaryLine(const SweepResult& r, size_t scenarios) {
    std::string s = "fault sweep: " + std::to_string(r.runs) + " faulted runs over " + std::to_string(scenarios) +
                    " scenarios, " + std::to_string(r.problemCount) + " problems; ended in:";
    // Exit codes in numeric order, the other endings after them.
    std::vector<std::pair<std::string, uint64_t>> ends(r.ends.begin(), r.ends.end());
    const auto rank = [](const std::string& end) {
        return std::isdigit(static_cast<unsigned char>(end[0])) ? std::stoi(end) : 1000;
    };
    std::stable_sort(ends.begin(), ends.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    bool first = true;
    for (const auto& [end, n] : ends) {
        s += (first ? " exit " : ", exit ") + end + " x" + std::to_string(n);
        first = false;
    }
    return s;
}

}  // namespace kova::faulttest
