// Names of the failable operations (see fault_plan.h).
#include "platform/fault/fault_plan.h"

#include <array>

namespace kova::fault {
namespace {

// Converts operations to short names and back through one table indexed by the Op value, so its
// order must follow the enum.
constexpr std::array<std::string_view, kOpCount> kNames = {
    "find-first", "find-next", "open",        "size", "close",   "erase",
    "dev-info",   "drive",     "current-dir", "keys", "console",
};

}  // namespace

std::string_view OpName(Op op) { return kNames[static_cast<size_t>(op)]; }

std::optional<Op> OpFromName(std::string_view name) {
    // The match is exact and case-sensitive; an unknown name gives nullopt.
    for (size_t i = 0; i < kOpCount; ++i)
        if (kNames[i] == name) return static_cast<Op>(i);
    return std::nullopt;
}

}  // namespace kova::fault
