// Decimal text of a byte count or any other signed number of the program.
#ifndef KOVA_CONSOLE_NUMBER_TEXT_H
#define KOVA_CONSOLE_NUMBER_TEXT_H

#include <cstdint>

#include "platform/config.h"
#include "platform/text.h"

namespace kova {

// The digits of a number: a short text, appended to longer ones.
using NumberText = TextOf<20>;

// Digits with a leading "-" for a negative value; no fill, no grouping,
// "0" for zero; at most 20 characters.
NumberText LongToText(ByteCount value);

}  // namespace kova

#endif
