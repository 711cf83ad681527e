// Reading a tree (-r) on several threads, into the same listing, with the
// same checks and in the same order as the walk of one thread (tree_walk):
// the main thread walks, depth first in name order, opening each directory
// from its parent's handle and reading its names (subdirectories known by
// the type the directory gives, a name of unknown type asked of statx);
// workers ask statx of the names, a run of one directory's names at a
// time; the main thread takes the answers into the listing in the walk's
// order, judging each entry there, so the judge and the listing are only
// ever touched by the main thread, and only it allocates memory.
//
// The main thread walks ahead of what is in the listing, so what a
// directory's answers decide comes later than today's walk of one thread
// would have met it: a directory whose entries statx may not see
// (EACCES) is kept out then, and what was read below it meanwhile is
// dropped uncounted, as if never reached; a failure that stops the walk
// stops it only once everything before it in the walk's order is in.
//
// Threads are used only where they pay and leave the calls in order where
// that is asked: more than one CPU to run on, enough descriptors for the
// handles held while directories are read ahead, and a build that counts
// its calls in order (the fault-injecting one) sets treeReaderThreads to 1.
#ifndef KOVA_PLATFORM_HOST_FILES_TREE_READER_H
#define KOVA_PLATFORM_HOST_FILES_TREE_READER_H

#include <cstdint>

#include "platform/linux/files/host_listing.h"
#include "platform/linux/files/tree_walk.h"

namespace kova::host {

// How many threads may read a tree: 0 lets the reader choose (as many as
// the CPUs this process may run on, at most a few); 1 keeps the walk of
// one thread, each call in the order it makes them.
extern unsigned treeReaderThreads;

// The workers a tree reader starts beside the main thread, for a tree whose
// cache keeps that many handles: 0 where the walk of one thread is the
// one to take (one CPU, few descriptors, treeReaderThreads 1).
unsigned TreeReaderWorkers(size_t handlesKept);

// Reads the tree whose top the listing holds (its dirFd, its directory,
// whose mount id is topMount) with that many workers (at least 1), as
// ReadTree reads it: 0, or the errno that stopped the reading (the
// listing's failedName says where). The tree's handle cache keeps fewer
// handles while it reads, for those the reader holds itself.
int ReadTreeInParallel(Listing& l, DirectoryTree& tree, const OwnExecutable& own, const Listing::Judge& judge,
                       const TreeRules& rules, uint64_t topMount, unsigned workers);

}  // namespace kova::host

#endif
