// What a fault-injecting platform makes fail: the operations that can fail,
// each in the way the platform interface gives for it, and the plan of one
// fault (which calls, from which count on, with which DOS code).
#ifndef KOVA_PLATFORM_FAULT_FAULT_PLAN_H
#define KOVA_PLATFORM_FAULT_FAULT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace kova::fault {

// The failable operations and how each one fails.
enum class Op : uint8_t {
    FindFirst,   // LastDosError = code, the entry untouched
    FindNext,    // LastDosError = code, the entry untouched
    Open,        // kNoFile, TakeIoResult = code
    Size,        // 0, TakeIoResult = code
    Close,       // handle kept, TakeIoResult = code
    Erase,       // nothing erased, TakeIoResult = code
    DeviceInfo,  // answers 0 (a disk file: the output counts as redirected)
    DriveSpace,  // DriveFreeBytes / DriveTotalBytes answer -1 (invalid drive)
    CurrentDir,  // the drive letter and ":\" alone
    KeySource,   // KeyAvailable / ReadKeyCode: the terminal went away, exit 255
    Console,     // ConsoleWrite(Line) / WriteHandle: a user break, exit 255
};
constexpr size_t kOpCount = 11;

// A set of operations, one bit per Op.
using OpSet = uint32_t;
constexpr OpSet Only(Op op) { return OpSet{1} << static_cast<unsigned>(op); }
constexpr OpSet kAllOps = (OpSet{1} << kOpCount) - 1;
// The operations whose failure the program sees as a result, not as the end
// of the process.
constexpr OpSet kServiceOps = kAllOps & ~Only(Op::KeySource) & ~Only(Op::Console);

constexpr bool Contains(OpSet set, Op op) { return (set & Only(op)) != 0; }

// Short lower-case name of an operation ("find-first", "erase", ...).
std::string_view OpName(Op op);
std::optional<Op> OpFromName(std::string_view name);

// An operation fails by ending the process rather than by a result.
constexpr bool EndsProcess(Op op) { return op == Op::KeySource || op == Op::Console; }
// An operation fails with a DOS code chosen by the plan.
constexpr bool TakesCode(Op op) { return op <= Op::Erase; }

// One fault: calls of the operations in `ops` are counted together; the
// nth of them fails, and with `persistent` every later one as well. An
// empty set injects nothing.
struct Fault {
    OpSet ops = 0;
    uint64_t nth = 1;  // 1-based
    bool persistent = false;
    uint16_t code = kDosAccessDenied;
};

}  // namespace kova::fault

#endif
