// The program-wide values of one run. Start-up fills the first group, the
// engine's preparation the second; nothing else changes them. The struct is
// handed to every part of the core by reference, so one process can run any
// number of programs one after another (the tests do).
#ifndef KOVA_BASE_PROGRAM_H
#define KOVA_BASE_PROGRAM_H

#include <cstdint>

#include "base/mode_traits.h"
#include "platform/hosted_platform.h"

namespace kova {

struct Program {
    explicit Program(CorePlatform& platform) : os(platform) {}

    CorePlatform& os;

    // Set by start-up, in this order.
    Text FileMask;
    uint16_t ClusterSize = 0;
    ByteCount FreeBytes = 0;
    Text FirstParam;
    Text SecondParam;
    // The row of the mode letter that begins FirstParam; the row of "no
    // mode" until the first parameter has been read.
    const ModeTraits* Mode = &TraitsOf(0);

    // Takes the row of a mode letter (0, or a letter that is no mode, gives
    // the row of "no mode").
    void SetMode(char letter) { Mode = &TraitsOf(letter); }

    // Set by the engine's preparation.
    ByteCount ErasableBytes = 0;
    ByteCount OwnBytes = 0;
    ByteCount TargetBytes = 0;
    ByteCount AskedBytes = 0;      // the size to be regained, before the free space is taken off
    ByteCount ReachableBytes = 0;  // what the files the mask lets take part hold

    // Set by a page pause where "q" stops the run (kPageStops): the engine
    // ends the run before its next file.
    bool PageStop = false;
};

}  // namespace kova

#endif
