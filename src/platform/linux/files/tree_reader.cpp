// Reading a tree on several threads (see tree_reader.h).
#include "platform/linux/files/tree_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/files/stat_workers.h"
#include "platform/linux/files/tree_entering.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

unsigned treeReaderThreads = 0;

namespace {

// Workers at most: statx of names in one file system's directories stops
// scaling well before every CPU of a large machine is busy (bench/README.md).
constexpr unsigned kMostWorkers = 8;
// Directories read ahead of the listing, each holding its handle, and how
// far down the walk's stack of those to come a directory is entered ahead.
constexpr size_t kReadAhead = 64;
constexpr size_t kAheadWindow = 24;
// Fewer handles than that for the cache and the directories read ahead
// together, and the walk of one thread is the one to take.
constexpr size_t kFewestHandles = 4 * kReadAhead;
// Names a worker asks statx of at a time, and at most in hand at once:
// what bounds the answers' room (some 90 bytes a name).
constexpr size_t kRunNames = 256;
constexpr size_t kNamesInHand = size_t{1} << 15;

unsigned CpusToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (kernel.sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// A directory found in one already read, to be read in its turn.
struct Pending {
    uint32_t parent;  // in the reader's directories
    std::string name;
    FileIdentity listed;       // what statx said of its name in its parent
    std::unique_ptr<Entering> ahead;  // entered ahead of the walk, on a worker
    bool keptOutUnopened = false;     // found so before it could be handed ahead
};

// A directory read, from its entering to its place in the listing.
struct Directory {
    uint32_t parent = 0;  // the top is its own
    std::string prefix;   // its path from the top, ending in "/"; "" for the top
    int fd = -1;          // until it is in the listing, where the tree keeps it
    FileIdentity id;
    int access = -1;
    std::string names;           // its names in name order, until they are in the listing
    std::vector<uint8_t> types;  // ... and their types
    size_t handedOut = 0;        // names handed to workers so far
    size_t handedAt = 0;         // where the next of them begins in names
    // A failure met on entering it, which stops the walk unless a
    // directory above it proves kept out.
    int failure = 0;
    std::string failedName;
    // Below it: a subdirectory whose statx failed (that failure stops the
    // walk once its own entries are in), and those kept out unread.
    int belowFailure = 0;
    std::string belowName;
    TreeFigures below;
    std::vector<const Entering*> aheadBelow;  // being entered ahead from its handle: done before it goes
    // Taking it into the listing.
    bool begun = false;
    bool failed = false;  // its entries failed part of the way and were undone
    bool placed = false;  // everything of it is in the listing, or it is kept out
    bool out = false;     // kept out, or below one kept out: nothing of it counts
    uint32_t treeIndex = 0;
    Listing::Mark mark{};
    size_t namesAt = 0;  // where its names begin in the listing's pool
};

// A run of one directory's names, in the order the listing takes them.
struct HandedRun {
    uint32_t dir = 0;
    size_t at = 0;  // where its names begin in the directory's
    bool last = false;
    StatRun work;
};

using Count = TreeCount;

class ParallelWalk {
public:
    ParallelWalk(Listing& l, DirectoryTree& tree, const OwnExecutable& own, const Listing::Judge& judge,
                 const TreeRules& rules, uint64_t topMount, unsigned workers)
        : l_(l), tree_(tree), own_(own), judge_(judge), rules_(rules), topMount_(topMount),
          workers_(std::make_unique<StatWorkers>(workers)) {}
    ParallelWalk(const ParallelWalk&) = delete;
    ParallelWalk& operator=(const ParallelWalk&) = delete;
    ~ParallelWalk() {
        workers_.reset();  // no worker asks anything of a handle from here on
        CloseAll();
    }

    // Reads the whole tree; 0, or the errno that stopped it.
    int Run() {
        if (!StartTop()) return l_.failure;
        for (;;) {
            TakeDone();
            if (stopped_) break;
            HandOut();
            if (!pending_.empty() && !halted_ && (pending_.back().ahead != nullptr || open_ + ahead_ < kReadAhead)) {
                EnterNext();
                EnterAhead();
                continue;
            }
            if (runs_.empty()) break;
            workers_->WaitFor(runs_.front()->work);
        }
        return l_.failure;
    }

private:
    // The top, whose handle the listing holds; false when its names cannot
    // be read (the listing's failure says why).
    bool StartTop() {
        Entering e;
        if (const int err = Listing::ReadSortedNames(l_.dirFd, e.names, e.types); err != 0) {
            l_.failure = err;
            return false;
        }
        FindBelow(l_.dirFd, e);
        Directory top;
        top.parent = 0;
        top.fd = l_.dirFd;
        top.id = l_.directory;
        Take(std::move(top), e);
        EnterAhead();
        return true;
    }

    // Counts a subdirectory of dir kept out: at once where dir is in the
    // listing, else once it is (and never if it is kept out itself).
    void KeepOut(uint32_t dir, Count what) {
        Directory& d = dirs_[dir];
        if (!d.placed) {
            ++(d.below.*what);
        } else if (!d.out) {
            ++(tree_.keptOut.*what);
        }
    }

    // A directory entered: one of the reader's, its subdirectories to be
    // read next, those that can be entered ahead handed to the workers; a
    // failure below it halts the walk (belowFailure).
    void Take(Directory d, Entering& e) {
        d.names = std::move(e.names);
        d.types = std::move(e.types);
        d.below.vanished += e.belowOut.vanished;
        d.below.unreadable += e.belowOut.unreadable;
        if (e.belowFailure != 0) {
            d.belowFailure = e.belowFailure;
            d.belowName = d.prefix + e.belowName + "/";
            halted_ = true;
        }
        const auto dir = static_cast<uint32_t>(dirs_.size());
        dirs_.push_back(std::move(d));
        for (size_t i = e.below.size(); i-- > 0;)
            pending_.push_back(Pending{dir, std::move(e.below[i].name), e.below[i].listed, nullptr, false});
    }

    // What keeps a directory out before it is opened, or nullptr.
    Count OutUnopened(const Pending& p, const std::string& prefix) const {
        return KeptOutUnopened(rules_, p.name, p.listed, prefix, l_.directory.dev);
    }

    // Hands the next few directories of the walk (the top of the stack) to
    // the workers to enter, while handles are left for them: those whose
    // parent's handle is the reader's own (the tree may close its own
    // meanwhile) or the top's, which the listing holds throughout. The next
    // of the walk is the first done.
    void EnterAhead() {
        if (halted_) return;
        Entering* handed[kAheadWindow];
        size_t count = 0;
        for (size_t k = 0; k < kAheadWindow && k < pending_.size() && open_ + ahead_ < kReadAhead; ++k) {
            Pending& p = pending_[pending_.size() - 1 - k];
            if (p.ahead != nullptr || p.keptOutUnopened) continue;
            Directory& parent = dirs_[p.parent];
            if ((parent.placed && p.parent != 0) || parent.out) continue;
            if (OutUnopened(p, parent.prefix + p.name + "/") != nullptr) {
                p.keptOutUnopened = true;
                continue;
            }
            p.ahead = std::make_unique<Entering>();
            p.ahead->parentFd = p.parent == 0 ? l_.dirFd : parent.fd;
            p.ahead->name = p.name;
            p.ahead->listed = p.listed;
            p.ahead->topMount = topMount_;
            parent.aheadBelow.push_back(p.ahead.get());
            handed[count++] = p.ahead.get();
            ++ahead_;
        }
        // Each before those already waiting, the nearest last: done first.
        while (count > 0) workers_->HandFirst(handed[--count]);
    }

    // The handle of a directory entered before, for opening one below it:
    // the reader's own until it is in the listing, then the tree's.
    int FdOf(uint32_t dir) {
        const Directory& d = dirs_[dir];
        if (!d.placed) return d.fd;
        return tree_.Fd(d.treeIndex);
    }

    // Enters the next directory of the walk unless it is kept out: as
    // entered ahead, or here and now.
    void EnterNext() {
        Pending p = std::move(pending_.back());
        pending_.pop_back();
        Entering here;
        Entering* e = p.ahead.get();
        if (e != nullptr) {
            workers_->WaitFor(*e);
            --ahead_;
            std::erase(dirs_[p.parent].aheadBelow, e);  // its parent's handle is free of it
        }
        if (dirs_[p.parent].out) {  // below one kept out: as if never reached
            if (e != nullptr && e->fd >= 0) kernel.close(std::exchange(e->fd, -1));
            return;
        }
        std::string prefix = dirs_[p.parent].prefix + p.name + "/";
        if (const Count out = OutUnopened(p, prefix); out != nullptr) return KeepOut(p.parent, out);
        if (e == nullptr || e->outcome == Entering::Outcome::NoMemory) {
            here.parentFd = FdOf(p.parent);
            if (here.parentFd < 0) return KeepOut(p.parent, &TreeFigures::vanished);
            here.name = std::move(p.name);
            here.listed = p.listed;
            here.topMount = topMount_;
            Enter(here);
            e = &here;
        }
        if (e->outcome == Entering::Outcome::KeptOut) return KeepOut(p.parent, e->keptOut);
        if (e->outcome == Entering::Outcome::Failed) return Halt(p.parent, std::move(prefix), e->err);
        Directory d;
        d.parent = p.parent;
        d.prefix = std::move(prefix);
        d.fd = std::exchange(e->fd, -1);
        d.id = e->id;
        d.access = e->access;
        ++open_;
        Take(std::move(d), *e);
    }

    // A directory whose entering failed for another cause than those kept
    // out: the walk goes no further until what lies before it is in the
    // listing, and stops there unless one above it proves kept out.
    void Halt(uint32_t parent, std::string prefix, int err) {
        Directory d;
        d.parent = parent;
        d.failure = err;
        d.failedName = prefix;
        d.prefix = std::move(prefix);
        dirs_.push_back(std::move(d));
        halted_ = true;
    }

    // Hands the names of the directories entered to the workers, a run at
    // a time, while fewer than kNamesInHand are in hand; a directory with
    // none has one empty run, done at once.
    void HandOut() {
        while (handing_ < dirs_.size() && inHand_ < kNamesInHand) {
            Directory& d = dirs_[handing_];
            auto run = std::make_unique<HandedRun>();
            run->dir = static_cast<uint32_t>(handing_);
            run->at = d.handedAt;
            const size_t count = std::min(kRunNames, d.types.size() - d.handedOut);
            run->work.dirFd = d.fd;
            run->work.names = d.names.data() + d.handedAt;
            run->work.count = count;
            run->work.answers.resize(count);
            for (size_t i = 0; i < count; ++i) d.handedAt += std::strlen(d.names.data() + d.handedAt) + 1;
            d.handedOut += count;
            run->last = d.handedOut == d.types.size();
            if (run->last) ++handing_;
            inHand_ += count;
            StatRun* work = &run->work;
            runs_.push_back(std::move(run));
            if (count == 0) {
                work->done.store(true, std::memory_order_relaxed);
            } else {
                workers_->Hand(work);
            }
        }
    }

    // Takes every run done at the front into the listing, in order.
    void TakeDone() {
        while (!stopped_ && !runs_.empty() && StatWorkers::Done(runs_.front()->work)) {
            Take(*runs_.front());
            inHand_ -= runs_.front()->work.count;
            runs_.pop_front();
        }
    }

    void Take(const HandedRun& run) {
        Directory& d = dirs_[run.dir];
        if (!d.begun) Begin(run.dir);
        if (stopped_) return;
        if (!d.out && !d.failed) TakeAnswers(run.dir, run);
        if (run.last && !stopped_) Place(run.dir);
    }

    // The first of a directory's runs: whether it counts at all, and its
    // names into the listing's pool.
    void Begin(uint32_t dir) {
        Directory& d = dirs_[dir];
        d.begun = true;
        if (dir != 0 && dirs_[d.parent].out) {
            d.out = true;
            return;
        }
        if (d.failure != 0) return Stop(d.failure, d.failedName);
        d.mark = l_.MarkNow();
        d.namesAt = l_.TakeNames(d.names);
        l_.ReserveEntries(d.types.size());
    }

    // One run's answers into the listing, as Listing::Append takes them.
    void TakeAnswers(uint32_t dir, const HandedRun& run) {
        Directory& d = dirs_[dir];
        size_t at = d.namesAt + run.at;
        for (size_t i = 0; i < run.work.answered; ++i) {
            const char* name = l_.names.data() + at;
            const size_t length = std::strlen(name);
            const StatAnswer& a = run.work.answers[i];
            if (a.err == 0) {
                l_.AddEntry(static_cast<uint32_t>(at), length, a.id, d.id, d.prefix, own_, judge_);
            } else if (a.err != ENOENT) {
                return Fail(dir, a.err, name);
            }
            at += length + 1;
        }
    }

    // A statx of an entry failed: what it had put in is undone; a
    // directory below the top that statx may not search is kept out, any
    // other failure stops the reading.
    void Fail(uint32_t dir, int err, const char* name) {
        Directory& d = dirs_[dir];
        const std::string path = d.prefix + name;  // before the names it lies in are undone
        l_.Undo(d.mark);
        d.failed = true;
        if (dir != 0 && err == EACCES) {
            d.out = true;
            ++tree_.keptOut.unreadable;  // its parent is in the listing
            return;
        }
        Stop(err, err == EACCES ? std::string() : path);  // EACCES: the directory is to blame
    }

    // The last run of a directory: it takes its place in the tree, or its
    // handle is closed where it is kept out.
    void Place(uint32_t dir) {
        Directory& d = dirs_[dir];
        for (const Entering* e : d.aheadBelow) workers_->WaitFor(*e);  // each has opened what it opens
        std::vector<const Entering*>().swap(d.aheadBelow);
        d.placed = true;
        if (dir != 0 && d.fd >= 0) --open_;
        if (d.out || d.failed) {
            if (dir != 0 && d.fd >= 0) kernel.close(d.fd);
            d.fd = -1;
            d.out = true;
            if (d.belowFailure != 0 || d.failure != 0) halted_ = false;  // the halt is lifted
            return Free(d);
        }
        l_.CloseNames();
        TreeDirectory t;
        t.prefix = d.prefix;
        t.parent = dir == 0 ? 0 : dirs_[d.parent].treeIndex;
        t.id = d.id;
        t.first = d.mark.entries;
        t.end = l_.entries.size();
        t.access = d.access;
        d.treeIndex = tree_.Add(std::move(t), d.fd);
        d.fd = -1;  // the tree's from here on
        TreeFigures& out = tree_.keptOut;
        out.excluded += d.below.excluded;
        out.hidden += d.below.hidden;
        out.otherMount += d.below.otherMount;
        out.unreadable += d.below.unreadable;
        out.locked += d.below.locked;
        out.vanished += d.below.vanished;
        Free(d);
        if (d.belowFailure != 0) Stop(d.belowFailure, d.belowName);
    }

    static void Free(Directory& d) {
        std::string().swap(d.names);
        std::vector<uint8_t>().swap(d.types);
    }

    void Stop(int err, const std::string& name) {
        l_.failure = err;
        l_.failedName = name;
        stopped_ = true;
    }

    // Once the walk ends, the handles of the directories not in the
    // listing; the workers are gone by then (they end first).
    void CloseAll() {
        for (size_t i = 1; i < dirs_.size(); ++i)
            if (!dirs_[i].placed && dirs_[i].fd >= 0) kernel.close(dirs_[i].fd);
        for (const Pending& p : pending_)
            if (p.ahead != nullptr && StatWorkers::Done(*p.ahead) && p.ahead->fd >= 0) kernel.close(p.ahead->fd);
    }

    Listing& l_;
    DirectoryTree& tree_;
    const OwnExecutable& own_;
    const Listing::Judge& judge_;
    const TreeRules& rules_;
    uint64_t topMount_;
    std::deque<Directory> dirs_;  // in the walk's order; [0] is the top
    std::vector<Pending> pending_;
    std::deque<std::unique_ptr<HandedRun>> runs_;  // handed out, not yet in the listing
    size_t handing_ = 0;  // the first directory with names not yet handed out
    size_t inHand_ = 0;   // names handed out, not yet in the listing
    size_t open_ = 0;     // directories below the top entered, not yet placed
    size_t ahead_ = 0;    // ... handed to be entered ahead, not yet taken
    bool halted_ = false;
    bool stopped_ = false;
    std::unique_ptr<StatWorkers> workers_;
};

}  // namespace

unsigned TreeReaderWorkers(size_t handlesKept) {
    if (treeReaderThreads == 1 || handlesKept < kFewestHandles) return 0;
    const unsigned cpus = treeReaderThreads != 0 ? treeReaderThreads : CpusToRunOn();
    if (cpus < 2) return 0;
    return std::min(cpus - 1, kMostWorkers);
}

int ReadTreeInParallel(Listing& l, DirectoryTree& tree, const OwnExecutable& own, const Listing::Judge& judge,
                       const TreeRules& rules, uint64_t topMount, unsigned workers) {
    const size_t kept = tree.HandlesKept();
    tree.KeepHandles(kept - kReadAhead);
    int err = 0;
    {
        ParallelWalk walk(l, tree, own, judge, rules, topMount, workers);
        err = walk.Run();
    }
    tree.KeepHandles(kept);
    return err;
}

}  // namespace kova::host
