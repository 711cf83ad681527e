// Standard input, output and error as the program finds them. A stream the
// caller closed (`kova '!' >&-`) must stay closed in effect: were its
// number free, the next file the program opens (the terminal, the
// directory) would take it, and the report would be written there.
#ifndef KOVA_PLATFORM_HOST_RUN_STANDARD_STREAMS_H
#define KOVA_PLATFORM_HOST_RUN_STANDARD_STREAMS_H

namespace kova::host {

// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed:
// read-only on 0 and 1, so that a report written to a closed standard
// output fails with EBADF as it would have; write-only on 2, where
// messages then vanish. Call first thing in main.
void HoldClosedStandardStreams();

}  // namespace kova::host

#endif
