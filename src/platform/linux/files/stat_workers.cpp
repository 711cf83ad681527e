// Threads that ask statx of runs of names (see stat_workers.h).
#include "platform/linux/files/stat_workers.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

// The stack of a worker: what it calls needs a few kilobytes.
constexpr size_t kWorkerStack = size_t{256} << 10;

// A worker's memory comes from the one pool the main thread's does, and its
// stack is small: the address space the program takes stays near what one
// thread takes (a pool of its own would reserve 64 MiB for each thread, its
// stack 8 MiB), so a run under a limit of address space (ulimit -v) that
// one thread met still meets it.
void KeepWorkersSmall() {
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0) return;
    pthread_attr_setstacksize(&attr, kWorkerStack);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
}

// How long a thread looks for what it waits for before it sleeps.
constexpr unsigned kLooks = 400;

// A hint to the CPU that this is a loop that waits, where it has one.
#if defined(__x86_64__) || defined(__i386__)
void Pause() { __builtin_ia32_pause(); }
#else
void Pause() {}
#endif

}  // namespace

StatWorkers::StatWorkers(unsigned threads) {
    KeepWorkersSmall();
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            break;  // the system lets no more threads be made: those there do the work
        }
    }
}

StatWorkers::~StatWorkers() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void StatWorkers::Hand(WorkerTask* run) { Queue(run, false); }

void StatWorkers::HandFirst(WorkerTask* run) { Queue(run, true); }

void StatWorkers::Queue(WorkerTask* run, bool first) {
    if (threads_.empty()) {
        // No thread could be made: the task is done here and now.
        run->Do();
        run->done.store(true, std::memory_order_release);
        return;
    }
    bool wake = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (first) {
            todo_.push_front(run);
        } else {
            todo_.push_back(run);
        }
        waiting_.fetch_add(1, std::memory_order_relaxed);
        wake = sleeping_ > 0;
    }
    if (wake) work_.notify_one();
}

void StatWorkers::WaitFor(const WorkerTask& run) {
    // Whoever waits does the work there is meanwhile, the task it waits
    // for first: a CPU of its own is better spent so than looking.
    while (!Done(run)) {
        WorkerTask* task = nullptr;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            const auto it = std::find(todo_.begin(), todo_.end(), &run);
            if (it != todo_.end()) {
                task = *it;
                todo_.erase(it);
            } else if (!todo_.empty()) {
                task = todo_.front();
                todo_.pop_front();
            }
            if (task != nullptr) waiting_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (task == nullptr) return Await(run);
        task->Do();
        task->done.store(true, std::memory_order_release);
    }
}

void StatWorkers::Await(const WorkerTask& run) {
    // A task takes some microseconds: looking a while costs less than
    // sleeping and being woken.
    for (unsigned i = 0; i < kLooks; ++i) {
        if (Done(run)) return;
        Pause();
    }
    std::unique_lock<std::mutex> hold(lock_);
    ++mainSleeping_;
    finished_.wait(hold, [&run] { return Done(run); });
    --mainSleeping_;
}

WorkerTask* StatWorkers::Next() {
    for (unsigned i = 0; i < kLooks && waiting_.load(std::memory_order_relaxed) == 0; ++i) Pause();
    std::unique_lock<std::mutex> hold(lock_);
    ++sleeping_;
    work_.wait(hold, [this] { return ending_ || !todo_.empty(); });
    --sleeping_;
    if (ending_) return nullptr;
    WorkerTask* run = todo_.front();
    todo_.pop_front();
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    return run;
}

void StatWorkers::Serve() {
    while (WorkerTask* run = Next()) {
        run->Do();
        bool wake = false;
        {
            // Under the lock, so that a wait that has just found it not
            // done is sure to be woken.
            const std::lock_guard<std::mutex> hold(lock_);
            run->done.store(true, std::memory_order_release);
            wake = mainSleeping_ > 0;
        }
        if (wake) finished_.notify_all();
    }
}

void StatRun::Do() {
    StatRun& run = *this;
    struct statx sx {};
    const char* name = run.names;
    size_t i = 0;
    while (i < run.count) {
        StatAnswer& a = run.answers[i++];
        if (kernel.statx(run.dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kListedFields, &sx) == 0) {
            a.id = IdentityOf(sx);
            a.err = 0;
        } else {
            a.err = errno;
            if (a.err != ENOENT) break;  // the directory's reading stops there
        }
        name += std::strlen(name) + 1;
    }
    run.answered = i;
}

}  // namespace kova::host
