// The finish codes and the one way out of every run past the help screen.
// Declared here, below every part that ends a run; the final report itself
// (run/finish.cpp) sits on top, since it totals the directory and writes.
#ifndef KOVA_BASE_FINISH_H
#define KOVA_BASE_FINISH_H

#include <cstdint>

#include "base/program.h"

namespace kova {

enum FinishCode : uint8_t {
    kFinishDone = 0,
    kFinishNothingDeleted = 1,
    kFinishEnoughSpace = 2,
    kFinishBadSpace = 3,
    kFinishBadFile = 4,
    kFinishParameterCount = 5,
    kFinishFirstParameter = 6,
    kFinishSecondParameter = 7,
    kFinishLargerThanDisk = 8,
    kFinishLargerThanDirectory = 9,
    kFinishNotDeleted = 10,
    kFinishRedirected = 11,
    kFinishWrongName = 12,
};

// Totals the directory once more (clearing the preview marks), writes the
// outcome with its bracketed code and ends the process with that code.
[[noreturn]] void Finish(Program& p, FinishCode code, const Text& name, FileCount count);

}  // namespace kova

#endif
