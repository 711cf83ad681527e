// The finish codes: the outcome of every run past the help screen, its
// exit code, and what the final report (console/final_report.h) and a
// hosted platform's own lines say of it.
#ifndef KOVA_BASE_FINISH_H
#define KOVA_BASE_FINISH_H

#include <cstdint>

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
    // Hosted builds only: the platform's brake stopped the run; the
    // platform gives its words.
    kFinishBrake = 15,
};

}  // namespace kova

#endif
