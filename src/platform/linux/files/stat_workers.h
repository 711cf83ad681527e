// A few threads that ask statx of runs of names in a directory, for the
// tree reader (tree_reader.h). A run is handed over with all the room its
// answers take already made, so a worker allocates nothing: memory runs
// out, if ever, on the thread that hands the runs out.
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

// A run of names of one directory, each NUL-terminated, one after the
// other from names.
struct StatRun {
    int dirFd = -1;
    const char* names = nullptr;
    size_t count = 0;
    // Filled by the worker: the answers, in the names' order, up to and
    // including the first failure other than ENOENT (answered says how
    // many); the names after that one are not asked.
    std::vector<StatAnswer> answers;  // count of them, made by whoever hands the run out
    size_t answered = 0;
    std::atomic<bool> done{false};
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
    // Hands the run to the first thread free. It must stay where it is,
    // its names and its directory's handle with it, until it is done or
    // the workers are gone.
    void Hand(StatRun* run);
    // Whether the run is done, its answers there to read.
    static bool Done(const StatRun& run) { return run.done.load(std::memory_order_acquire); }
    // Waits until the run, handed over before, is done.
    void WaitFor(const StatRun& run);

private:
    void Serve();
    // The next run to answer, once one is handed over; nullptr at the end.
    StatRun* Next();
    static void Answer(StatRun& run);

    std::mutex lock_;
    std::condition_variable work_;      // a run was handed over, or the end came
    std::condition_variable finished_;  // a run is done
    std::deque<StatRun*> todo_;
    bool ending_ = false;
    std::atomic<size_t> waiting_{0};  // runs handed over, not yet taken: what a free thread looks at
    unsigned sleeping_ = 0;           // threads asleep on work_
    unsigned mainSleeping_ = 0;       // ... and whoever waits on finished_
    std::vector<std::thread> threads_;
};

}  // namespace kova::host

#endif
