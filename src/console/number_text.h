// Decimal text of a byte count or any other signed number of the program.
#ifndef KOVA_CONSOLE_NUMBER_TEXT_H
#define KOVA_CONSOLE_NUMBER_TEXT_H

#include <cstdint>

#include "platform/config.h"
#include "platform/text.h"

namespace kova {

// Digits with a leading "-" for a negative value; no fill, no grouping,
// "0" for zero; at most 20 characters.
Text LongToText(ByteCount value);

}  // namespace kova

#endif
