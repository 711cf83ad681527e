// Reading a tree (-r) on several threads, into the same listing, with the
// same checks and in the same order as the walk of one thread (tree_walk):
// the main thread walks, depth first in name order, and a few workers do
// what the system is asked: they enter the next directories of the walk
// ahead of it (tree_entering.h: opened from the parent's handle, checked,
// names read, subdirectories known by the type the directory gives or by
// statx), and ask statx of each directory's names, a run of them at a
// time. The main thread takes what they found in the walk's order: kept-out
// counts, failures, and each entry into the listing, judged there, so
// that the judge, the listing and the tree's handle cache are only ever
// touched by the main thread.
//
// Because the walk runs ahead of what is in the listing, what a
// directory's answers decide comes later than the walk of one thread
// would meet it: a directory whose entries statx may not see (EACCES) is
// kept out then, and whatever was read below it meanwhile is dropped
// uncounted, as if never reached; a failure that stops the walk stops it
// only once everything before it in the walk's order is in, and not at
// all where a directory above it proves kept out.
//
// Threads are used only where they pay and leave the calls in order where
// that is asked: more than one CPU to run on, enough descriptors for the
// handles held by the directories read ahead (at most 64, which the cache
// keeps fewer of meanwhile), and not in a build that counts its calls in
// order (the fault-injecting one sets treeReaderThreads to 1).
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
