// The values of the options that are numbers: an age and a count of
// files, each a whole decimal number with nothing around it.
#ifndef KOVA_PLATFORM_HOST_RUN_OPTION_VALUES_H
#define KOVA_PLATFORM_HOST_RUN_OPTION_VALUES_H

#include <cstdint>
#include <string_view>

namespace kova::host {

// The value of --min-age in seconds: a whole number, alone (seconds) or
// with one of s, m, h, d and w (in either case) after it. False for
// anything else and for
// an age past the largest count of seconds.
bool ParseAge(std::string_view text, int64_t& seconds);

// The value of --keep-newest: a whole number, 0 or more.
bool ParseFileCount(std::string_view text, uint64_t& count);

}  // namespace kova::host

#endif
