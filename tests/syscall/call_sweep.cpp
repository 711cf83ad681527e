// The system-call sweep (see call_sweep.h).
#include "call_sweep.h"

#include <cerrno>
#include <mutex>

#include "ends_in_order.h"
#include "in_parallel.h"
#include "call_verdict.h"

namespace kova::syscalltest {
namespace {

// Finds how each fixture behaves when single system calls fail. Sweep runs every fixture without a
// fault, turns the call counts of those runs into a list of faults through PlanFaults, then runs
// each pair of fixture and fault and has Judge compare the outcome with the clean run. The second
// pass needs the first to be complete, since both the plan and the verdicts come from it. Worker
// threads share one result, guarded by a mutex. This cap limits only the problem texts kept; the
// count goes on past it.
constexpr size_t kProblemsKept = 30;
// Calls of one kind that fail from then on, at most: the first, the last
// and a spread between them.
constexpr uint64_t kPersistentSample = 8;

struct Errors {
    const char* call;
    std::vector<int> errors;
};

// Each call's failures, the one that fails from then on first. EINTR is
// only ever once: a retry is what it asks for.
const std::vector<Errors>& Table() {
    static const std::vector<Errors> table = {
        {"open", {EACCES, EMFILE}},
        {"openat", {EACCES, EMFILE}},
        {"close", {EIO}},
        {"dup", {EMFILE}},
        {"dup2", {EBUSY}},
        {"fcntl", {EINVAL}},
        {"stat", {EIO}},
        {"fstat", {EIO}},
        {"fstatat", {EIO}},
        {"statx", {EIO, EACCES}},
        {"fdopendir", {ENOMEM}},
        {"readdir", {EIO}},
        {"closedir", {EIO}},
        {"unlinkat", {EROFS, EBUSY}},
        {"faccessat", {EIO, EACCES}},
        {"fstatvfs", {EIO}},
        {"statvfs", {EIO}},
        {"fstatfs", {EIO}},
        {"syncfs", {EIO}},
        {"flock", {ENOLCK, EINTR}},
        {"getcwd", {EACCES}},
        {"chdir", {EACCES}},
        {"readlink", {EACCES}},
        {"getrlimit", {EINVAL}},
        {"setrlimit", {EPERM}},
        {"sched_getaffinity", {EINVAL}},
        {"getauxval", {ENOENT}},
        {"read", {EIO, EINTR}},
        {"write", {ENOSPC, EIO, EINTR}},
        {"poll", {ENOMEM, EINTR}},
        {"ioctl", {EIO}},
        {"ioctl_fiemap", {EOPNOTSUPP, EIO}},
        {"isatty", {EBADF}},
        {"tcgetattr", {EIO}},
        {"tcsetattr", {EIO, EINTR}},
        {"tcgetsid", {ENOTTY}},
        {"mmap", {ENOMEM}},
        {"mremap", {ENOMEM}},
        {"munmap", {EINVAL}},
        {"geteuid", {EPERM}},  // it cannot fail: answers a user who owns nothing
        {"capget", {EINVAL, EPERM}},
        {"getsid", {ESRCH}},
        {"sigaction", {EINVAL}},
        {"sigprocmask", {EINVAL}},
        {"raise", {EINVAL}},
        {"time", {EFAULT}},
        {"clock_gettime", {EINVAL}},
    };
    return table;
}

// Picks 1-based call numbers. Up to eight calls are all taken, and zero gives an empty list.
std::vector<uint64_t> Sample(uint64_t calls) {
    std::vector<uint64_t> ns;
    if (calls <= kPersistentSample) {
        for (uint64_t n = 1; n <= calls; ++n) ns.push_back(n);
        return ns;
    }
    // Integer division spreads the picks and lands exactly on both ends: 20 calls give 1, 3, 6, 9,
    // 11, 14, 17, 20. With more than eight calls the step exceeds one, so no number repeats.
    for (uint64_t k = 0; k < kPersistentSample; ++k) ns.push_back(1 + k * (calls - 1) / (kPersistentSample - 1));
    return ns;
}

using kova::sweeps::InParallel;

// The index selects both the fixture and its clean run, so the two vectors must keep the same
// order.
struct Job {
    size_t fixture;
    CallFault fault;
};

}  // namespace

std::vector<int> ErrorsFor(const std::string& call) {
    for (const Errors& e : Table())
        if (call == e.call) return e.errors;
    // A call without a row is still made to fail. The list is never empty, which PlanFaults relies
    // on when it takes the front.
    return {EIO};
}

// Three writes, with three errors in the table, give 9 single faults and 3 persistent ones; twenty
// give 60 and 8.
std::vector<CallFault> PlanFaults(const std::map<std::string, uint64_t>& calls) {
    std::vector<CallFault> plan;
    for (const auto& [call, count] : calls) {
        const std::vector<int> errors = ErrorsFor(call);
        for (uint64_t n = 1; n <= count; ++n)
            for (int err : errors) plan.push_back(CallFault{call, n, false, err});
        // A caller that retries on EINTR would loop without end if it came every time.
        if (errors.front() == EINTR) continue;
        for (uint64_t n : Sample(count)) plan.push_back(CallFault{call, n, true, errors.front()});
    }
    return plan;
}

SweepResult Sweep(const std::string& faultyBinary, const std::string& base, unsigned threads) {
    SweepResult result;
    const std::vector<Fixture>& fixtures = Fixtures();
    result.fixtures = fixtures.size();
    std::vector<Observed> clean(fixtures.size());
    std::mutex lock;
    // Takes the lock itself, so a caller must not hold it. Which problems fill the kept list can
    // depend on thread timing.
    auto note = [&](const Fixture& f, const CallFault& fault, const std::vector<std::string>& problems) {
        std::lock_guard<std::mutex> guard(lock);
        result.problemCount += problems.size();
        for (const std::string& p : problems)
            if (result.problems.size() < kProblemsKept)
                result.problems.push_back(f.name + ", " + fault.Describe() + ": " + p);
    };
    InParallel(fixtures.size(), threads, [&](size_t i) {
        // Each worker writes only its own element of a vector sized beforehand, so this needs no
        // lock.
        clean[i] = RunFixture(faultyBinary, base, fixtures[i], CallFault{});
        // The clean run judged against itself: it must end well by itself.
        std::vector<std::string> problems = Judge(fixtures[i], clean[i], clean[i], CallFault{});
        // Judged against itself, a run always matches its own status, so the fixture's expected
        // one is checked here. A run that could not be made has no status to compare.
        if (clean[i].failure.empty() && clean[i].exit != fixtures[i].status)
            problems.push_back("the clean run ends with " + EndLabel(clean[i]));
        note(fixtures[i], CallFault{}, problems);
    });
    // One clean run that could not be made ends the sweep before any faulted run, as its fixture
    // would have no baseline.
    for (const Observed& c : clean)
        if (!c.failure.empty()) {
            result.notRun = c.failure;
            return result;
        }
    std::vector<Job> jobs;
    for (size_t i = 0; i < fixtures.size(); ++i) {
        for (const auto& [call, n] : clean[i].calls) result.cleanCalls += n;
        for (const CallFault& fault : PlanFaults(clean[i].calls)) jobs.push_back(Job{i, fault});
    }
    InParallel(jobs.size(), threads, [&](size_t j) {
        const Fixture& f = fixtures[jobs[j].fixture];
        const Observed run = RunFixture(faultyBinary, base, f, jobs[j].fault);
        const std::vector<std::string> problems = Judge(f, clean[jobs[j].fixture], run, jobs[j].fault);
        {
            // This scope releases the mutex before note locks it again; holding it across that
            // call would deadlock.
            std::lock_guard<std::mutex> guard(lock);
            ++result.runs;
            ++result.ends[EndLabel(run)];
        }
        note(f, jobs[j].fault, problems);
    });
    return result;
}

std::string SummaryLine(const SweepResult& r) {
    std::string s = "system-call sweep: " + std::to_string(r.fixtures) + " fixtures, " +
                    std::to_string(r.cleanCalls) + " calls in the clean runs, " + std::to_string(r.runs) +
                    " faulted runs, " + std::to_string(r.problemCount) + " problems; ended in:";
    bool first = true;
    for (const auto& [end, n] : sweeps::EndsInOrder(r.ends)) {
        // EndLabel gives an exit status as a bare number, so "exit " is put before it, while a
        // label such as "timeout" stands as it is.
        s += (first ? " " : ", ") + (sweeps::IsExitCode(end) ? "exit " + end : end) + " x" + std::to_string(n);
        first = false;
    }
    return s;
}

}  // namespace kova::syscalltest
