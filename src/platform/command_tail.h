// The DOS way of reading parameters from a command tail: runs of characters
// above 20h, separated by runs of codes 0 to 32, with no quoting. Shared by
// the platforms that receive a raw tail.
#ifndef KOVA_PLATFORM_COMMAND_TAIL_H
#define KOVA_PLATFORM_COMMAND_TAIL_H

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace kova {

uint8_t CountTailParameters(const char* tail, size_t length);
// Parameter n (1-based); empty when there are fewer.
Text TailParameter(const char* tail, size_t length, uint8_t n);

}  // namespace kova

#endif
