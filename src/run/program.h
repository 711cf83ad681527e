// The program-wide values of one run. Start-up fills the first group, the
// engine's preparation the second; nothing else changes them. The struct is
// handed to every part of the core by reference, so one process can run any
// number of programs one after another (the tests do).
#ifndef KOVA_RUN_PROGRAM_H
#define KOVA_RUN_PROGRAM_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

struct Program {
    explicit Program(Platform& platform) : os(platform) {}

    Platform& os;

    // Set by start-up, in this order.
    Text FileMask;
    uint16_t ClusterSize = 0;
    ByteCount FreeBytes = 0;
    Text FirstParam;
    Text SecondParam;
    char ModeChar = 0;  // 0 until the first parameter has been read

    // Set by the engine's preparation.
    ByteCount ErasableBytes = 0;
    ByteCount OwnBytes = 0;
    ByteCount TargetBytes = 0;
};

// The name the program must run under, and the file the scans leave alone.
constexpr const char* kOwnFileName = "KOVA.EXE";

}  // namespace kova

#endif
