// Which files of a directory take part in the run, and what each counts,
// decided once for the run as the directory is read. A regular file takes
// part unless one of these keeps it out (the first that applies is the
// reason the summary gives, kept_out.h):
// - it is the running program's own file, or the file behind standard
//   output or standard error (a report appended to a file here);
// - its name begins with a dot (unless --include-hidden);
// - it is protected: the unlink rule refuses it for the file's own sake
//   (no write permission bit, another user's file in a sticky directory
//   without CAP_FOWNER, immutable or append-only), so `chmod a-w` keeps a
//   file from the program, or something is mounted on it (unlink gives
//   EBUSY);
// - a file that the argument of "$" or "&" names or matches: the run makes
//   room for it and must not erase it to do so (not tallied: the user named
//   it);
// - the user's rules keep it (listing_rules.h), or the mask leaves it out.
// Where this user may erase nothing in the directory (one it may not write
// and search, a read-only mount, an append-only directory), no file takes
// part, unless the run only lists ("?"): a listing asks nothing of write
// access. A file that takes no part is never listed, counted as erasable
// or erased, and never ends a run. What a file counts is what erasing it
// gives back, as du counts it: the names of one inode that all lie here
// and take part count its blocks once, on the last of them in name order
// (the others 0), and an inode with a link elsewhere, or with a name here
// that takes no part, counts 0 for every name.
#ifndef KOVA_PLATFORM_HOST_FILES_TAKE_PART_H
#define KOVA_PLATFORM_HOST_FILES_TAKE_PART_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/files/host_listing.h"
#include "platform/hosted/files/kept_out.h"
#include "platform/hosted/files/listing_rules.h"
#include "platform/linux/files/own_executable.h"

namespace kova::host {

struct TakePartFacts {
    uid_t user = 0;                   // the effective user
    bool mayIgnoreOwnership = false;  // holds CAP_FOWNER
    int64_t now = 0;                  // when the run began, seconds since the epoch
    ListingRules rules;
    // The mask of the run ("+MASK" without its "+"), which --keep-newest
    // counts within; empty for every name.
    std::string mask;
    // The files of the "$" or "&" argument, by device and inode.
    std::vector<std::pair<dev_t, ino_t>> targets;
    // The files behind standard output and standard error, where they are
    // regular files, by device and inode.
    std::vector<std::pair<dev_t, ino_t>> ownOutputs;
    // 0, or the errno of this user's write-and-search test of the directory.
    int directoryAccess = 0;
    // The run only lists ("?"): this user's rights hide nothing from it.
    bool listingOnly = false;
};

// What a directory read for the run holds beyond its listing.
struct TakingPart {
    std::shared_ptr<Listing> listing;
    KeptOutTally keptOut;
    // Why this user can erase nothing in the directory (an errno: EPERM for
    // an append-only directory); 0 when it may erase there.
    int eraseDenied = 0;
};

// Reads the directory of dirFd, which the listing owns from here on, and
// decides for every entry whether it takes part and what it counts
// (takesPart, counts and linkedNames): what the file itself says while its
// statx is at hand, the rules that need every entry once all are read.
// Tallies every regular file kept out, by its reason.
TakingPart ReadTakingPart(int dirFd, const OwnExecutable& own, const TakePartFacts& facts);


// The files a "$" or "&" argument names or matches (a Linux path whose
// last part may be a pattern), each followed through a symbolic link; the
// directory it names is opened from cwdFd. Nothing when it names nothing.
// A name that is not there (or leads nowhere), and a directory part that
// is missing or may not be read or searched, which the run's own search
// for the file then meets as well, are no failure; any other failure is
// (failure holds its errno), since a file it missed could not be kept out.
struct TargetLookup {
    std::vector<std::pair<dev_t, ino_t>> files;
    int failure = 0;
};
TargetLookup TargetFiles(const std::string& argument, int cwdFd);

}  // namespace kova::host

#endif
