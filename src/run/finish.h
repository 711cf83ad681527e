// The final report: every run past the help screen ends here.
#ifndef KOVA_RUN_FINISH_H
#define KOVA_RUN_FINISH_H

#include <cstdint>

#include "run/program.h"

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

// The message of a code, up to and including its closing blank.
Text FinishMessage(const Program& p, uint8_t code, const Text& name, FileCount count);

// Totals the directory once more (clearing the preview marks), writes the
// outcome with its bracketed code and ends the process with that code.
[[noreturn]] void Finish(Program& p, uint8_t code, const Text& name, FileCount count);

}  // namespace kova

#endif
