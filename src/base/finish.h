// The finish codes and the one way out of every run past the help screen.
// Declared here, below every part that ends a run; the final report itself
// (run/finish.cpp) sits on top, since it writes through the report channel
// of console/.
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
    // 13 is the hosted platform's own: the report or the directory failed.
    kFinishTargetNotReached = 14,  // hosted builds only (kTargetsChecked)
    kFinishBrake = 15,             // hosted builds only: the platform's brake stopped the run (its words are the platform's)
};

// Writes the outcome with its bracketed code and ends the process with that
// code. The name is shown by codes 4, 10 and 12; the count by code 0.
[[noreturn]] void Finish(Program& p, FinishCode code, const Text& name, FileCount count);
// The same with an empty name, for the codes that show none.
[[noreturn]] void Finish(Program& p, FinishCode code, FileCount count = 0);

}  // namespace kova

#endif
