// The byte count of the modes "#" and "%": decimal, or "$" and hexadecimal,
// with an optional sign, as a signed byte count. Hosted builds also take
// "0x" for hexadecimal and a K, M, G or T suffix (platform/config.h).
#ifndef KOVA_ENGINE_NUMBER_CONVERSION_H
#define KOVA_ENGINE_NUMBER_CONVERSION_H

#include <cstdint>

#include "platform/config.h"
#include "platform/text.h"

namespace kova {

struct ConvertedNumber {
    ByteCount Value = 0;      // 0 on any error
    uint16_t ErrorAt = 0;     // 0 when the whole text was taken, else the
                              // 1-based position of the fault
};

ConvertedNumber ConvertNumber(const Text& text);

}  // namespace kova

#endif
