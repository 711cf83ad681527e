// The lines the summary adds on Linux after its figures: that this user
// can erase nothing in the directory, and which regular files were kept
// out of the run, by reason (kept_out.h), for example
//   >>> This user can erase nothing here: Read-only file system.
//   >>> Kept out: 2 protected (8192 bytes), 1 hidden (4096 bytes).
// A recursive run adds the directories below the top that were read, and
// those it kept out unread to the kept-out line:
//   >>> 12 directories below it were read.
//   >>> Kept out: 1 hidden (4096 bytes), 2 directories unread (1 hidden, 1 locked by another process).
// Each line comes with neither the line end nor a blank at its end.
#ifndef KOVA_PLATFORM_HOST_RUN_SUMMARY_REMARKS_H
#define KOVA_PLATFORM_HOST_RUN_SUMMARY_REMARKS_H

#include <string>
#include <vector>

#include "platform/hosted/files/kept_out.h"
#include "platform/hosted/files/tree_figures.h"

namespace kova::host {

// eraseDenied: 0, or the errno of why this user may erase nothing here.
// tree: null for a run in one directory.
std::vector<std::string> SummaryRemarks(const KeptOutTally& keptOut, int eraseDenied,
                                        const TreeFigures* tree = nullptr);

// Why this user may erase nothing here, in words; EPERM is what an
// immutable or append-only directory answers.
std::string EraseDeniedCause(int eraseDenied);

}  // namespace kova::host

#endif
