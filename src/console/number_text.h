// Decimal text of a 32-bit signed number.
#ifndef KOVA_CONSOLE_NUMBER_TEXT_H
#define KOVA_CONSOLE_NUMBER_TEXT_H

#include <cstdint>

#include "platform/text.h"

namespace kova {

// Digits with a leading "-" for a negative value; no fill, no grouping,
// "0" for zero; at most 11 characters.
Text LongToText(int32_t value);

}  // namespace kova

#endif
