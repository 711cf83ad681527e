// Standard input, output and error as the program finds them. A stream the
// caller closed (`kova '!' >&-`) must stay closed in effect: were its
// number free, the next file the program opens (the terminal, the
// directory) would take it, and the report would be written there.
#ifndef KOVA_PLATFORM_HOST_RUN_STANDARD_STREAMS_H
#define KOVA_PLATFORM_HOST_RUN_STANDARD_STREAMS_H

#include <sys/types.h>

#include <utility>
#include <vector>

namespace kova::host {

// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed:
// read-only on 0 and 1, so that a report written to a closed standard
// output fails with EBADF as it would have; write-only on 2, where
// messages then vanish. Call first thing in main.
void HoldClosedStandardStreams();

// The regular files that standard output and standard error are written
// to, by device and inode (a report appended to a file): the run must
// never erase them. Nothing for a terminal, a pipe, /dev/null, or a
// stream that cannot be asked.
std::vector<std::pair<dev_t, ino_t>> RegularOutputFiles();

}  // namespace kova::host

#endif
