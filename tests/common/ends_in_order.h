// The sweeps' count of runs by how they ended, for their summary lines:
// exit codes in numeric order, the other endings ("timeout", "signal 11",
// ...) after them in the map's order.
#ifndef KOVA_TESTS_COMMON_ENDS_IN_ORDER_H
#define KOVA_TESTS_COMMON_ENDS_IN_ORDER_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kova::sweeps {

inline bool IsExitCode(const std::string& end) {
    return !end.empty() && std::isdigit(static_cast<unsigned char>(end[0]));
}

inline std::vector<std::pair<std::string, uint64_t>> EndsInOrder(const std::map<std::string, uint64_t>& ends) {
    std::vector<std::pair<std::string, uint64_t>> sorted(ends.begin(), ends.end());
    const auto rank = [](const std::string& end) { return IsExitCode(end) ? std::stoi(end) : 1000; };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return sorted;
}

}  // namespace kova::sweeps

#endif
