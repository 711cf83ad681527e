// The state of the oldest-first loop, alive for one run.
#ifndef KOVA_ENGINE_ENGINE_STATE_H
#define KOVA_ENGINE_ENGINE_STATE_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// Floor and ceiling far outside every day number.
constexpr double kDayFloor = -1.7e38;
constexpr double kDayCeiling = 1.7e38;

// The most files one run treats: the largest count of its type (32767 on
// DOS).
constexpr FileCount kMaxDeletedCount = kMaxFileCount;

struct EngineState {
    double LowerBound = kDayFloor;   // day number of the last group moved past
    double Candidate = kDayCeiling;  // smallest day number above LowerBound so far
    FileStamp GroupStamp;            // the group the processing pass treats
    ByteCount RunningTotal = 0;      // rounded sizes of every file listed
    ByteCount FreedBytes = 0;        // rounded sizes of every file processed
    FileCount DeletedCount = 0;      // files processed
    bool FirstCycle = true;
    char Answer = 0;                 // latest answer to a prompt
    uint8_t NotedColumn = 0;         // cursor after the listing line
    uint8_t NotedRow = 0;
};

}  // namespace kova

#endif
