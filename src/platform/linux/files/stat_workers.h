// A few threads that do the tree reader's tasks (tree_reader.h): ask statx
// of runs of names in a directory, and enter directories ahead of the
// walk. A run is handed over with all the room its answers take already
// made, so it allocates nothing; a task that allocates catches the
// std::bad_alloc that memory running out throws on a thread other than
// the main one (memory_exhausted.h) and leaves its work to the main
// thread.
#ifndef KOVA_PLATFORM_HOST_FILES_STAT_WORKERS_H
#define KOVA_PLATFORM_HOST_FILES_STAT_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/files/host_listing.h"

namespace kova::host {

// What statx answered of one name: err 0 with what it said, or its errno.
struct StatAnswer {
    FileIdentity id;
    int err = 0;
};

// What a worker does, once, on whichever thread is free.
struct WorkerTask {
    WorkerTask() = default;
    WorkerTask(const WorkerTask&) = delete;
    WorkerTask& operator=(const WorkerTask&) = delete;
    virtual ~WorkerTask() = default;
    virtual void Do() = 0;
    std::atomic<bool> done{false};
};

// A run of names of one directory, each NUL-terminated, one after the
// other from names.
struct StatRun : WorkerTask {
    void Do() override;
    int dirFd = -1;
    const char* names = nullptr;
    size_t count = 0;
    // Filled by the worker: the answers, in the names' order, up to and
    // including the first failure other than ENOENT (answered says how
    // many); the names after that one are not asked.
    std::vector<StatAnswer> answers;  // count of them, made by whoever hands the run out
    size_t answered = 0;
};

class StatWorkers {
public:
    // Starts up to that many threads; fewer where the system lets fewer be
    // made (Count says how many run).
    explicit StatWorkers(unsigned threads);
    StatWorkers(const StatWorkers&) = delete;
    StatWorkers& operator=(const StatWorkers&) = delete;
    // Lets each thread end its run in hand and waits for them all; runs
    // not yet begun are left undone.
    ~StatWorkers();

    unsigned Count() const { return static_cast<unsigned>(threads_.size()); }
    // Hands the task to the first thread free. It must stay where it is,
    // with all it reads (a run's names and its directory's handle), until
    // it is done or the workers are gone.
    void Hand(WorkerTask* task);
    // ... before every task handed over and not yet begun.
    void HandFirst(WorkerTask* task);
    // Whether the task is done, what it found there to read.
    static bool Done(const WorkerTask& task) { return task.done.load(std::memory_order_acquire); }
    // Waits until the task, handed over before, is done, doing it (and
    // others not yet begun) on this thread meanwhile. One thread waits.
    void WaitFor(const WorkerTask& task);

private:
    void Serve();
    void Queue(WorkerTask* task, bool first);
    // Waits for a task a worker has begun.
    void Await(const WorkerTask& task);
    // The next task, once one is handed over; nullptr at the end.
    WorkerTask* Next();

    std::mutex lock_;
    std::condition_variable work_;      // a run was handed over, or the end came
    std::condition_variable finished_;  // a run is done
    std::deque<WorkerTask*> todo_;
    bool ending_ = false;
    std::atomic<size_t> waiting_{0};  // tasks handed over, not yet taken: what a free thread looks at
    unsigned sleeping_ = 0;           // threads asleep on work_
    unsigned mainSleeping_ = 0;       // ... and whoever waits on finished_
    std::vector<std::thread> threads_;
};

}  // namespace kova::host

#endif
