// Names with a number in them ("f12", "F3.DAT", "[10].\r\n"), built by
// appending. The tests make many of them in loops, and g++ 12 takes the
// shorter "f" + std::to_string(i), which inserts at the front of the
// temporary, for an overlapping copy (-Wrestrict) when it inlines it in
// optimized builds.
#ifndef KOVA_TESTS_COMMON_NUMBERED_H
#define KOVA_TESTS_COMMON_NUMBERED_H

#include <string>
#include <string_view>
#include <type_traits>

namespace kova::tests {

template <typename Number>
    requires std::is_integral_v<Number>
std::string Numbered(std::string_view prefix, Number n, std::string_view suffix = {}) {
    std::string s(prefix);
    s += std::to_string(n);
    s += suffix;
    return s;
}

}  // namespace kova::tests

#endif
