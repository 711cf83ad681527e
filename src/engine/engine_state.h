// The state of the oldest-first loop, alive for one run.
#ifndef KOVA_ENGINE_ENGINE_STATE_H
#define KOVA_ENGINE_ENGINE_STATE_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// Floor and ceiling of the orders (platform/config.h). On Linux a stamp
// may lie at either end itself, so the loop never takes them for "no
// group": a flag says whether LowerBound holds a group's order yet, and the
// selection says whether it found one.
constexpr StampOrder kDayFloor = kOrderFloor;
constexpr StampOrder kDayCeiling = kOrderCeiling;

// The most files one run treats: the largest count of its type (32767 on
// DOS).
constexpr FileCount kMaxDeletedCount = kMaxFileCount;

struct EngineState {
    StampOrder LowerBound = kDayFloor;   // order of the last group moved past
    bool BoundSet = false;               // ... once a group has been moved past
    StampOrder Candidate = kDayCeiling;  // smallest order above LowerBound so far
    StampValue GroupTime = 0;            // the stamp of the group the processing pass treats
    FileStamp GroupStamp;                // ... and its fields, as the listing shows them
    uint32_t Group = 0;                  // how many groups the run has begun
    ByteCount RunningTotal = 0;      // rounded sizes of every file listed
    ByteCount FreedBytes = 0;        // rounded sizes of every file processed
    FileCount DeletedCount = 0;      // files processed
    bool FirstCycle = true;
    bool GroupListed = false;        // a file of the group began so far was listed (none: every one kept out)
    char Answer = 0;                 // latest answer to a prompt
    uint8_t NotedColumn = 0;         // cursor after the listing line
    uint8_t NotedRow = 0;
};

// Whether an order lies above the last group moved past (every order does
// before the first).
inline bool AboveBound(const EngineState& s, StampOrder order) { return !s.BoundSet || order > s.LowerBound; }

}  // namespace kova

#endif
