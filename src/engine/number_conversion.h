// The byte count of the modes "#" and "%": decimal, or "$" and hexadecimal,
// with an optional sign, as a signed byte count. Hosted builds
// (platform/config.h) also take "0x" for hexadecimal, a unit after the
// number (K M G T P E and KiB ... EiB in powers of 1024, KB ... EB in
// powers of 1000, letter case free), a decimal fraction before a unit
// ("1.5G"), and a percent of the file system's size ("10%", "0.5%").
#ifndef KOVA_ENGINE_NUMBER_CONVERSION_H
#define KOVA_ENGINE_NUMBER_CONVERSION_H

#include <cstdint>

#include "platform/config.h"
#include "platform/text.h"

namespace kova {

// What is wrong with a byte count, for the one phrase a refusal can show.
enum class NumberFault : uint8_t {
    None,
    NoNumber,             // no digit where the number must begin
    NotAUnit,             // the text from ErrorAt on is no unit (and no "%")
    TooLarge,             // above the largest byte count
    PercentOutOfRange,    // a percent that is not above 0 and at most 100
    FractionWithoutUnit,  // a decimal fraction with no unit after it
    HexadecimalFraction,  // a point or a "%" after a hexadecimal number
};

struct ConvertedNumber {
    ByteCount Value = 0;      // 0 on any error, and for a percent
    uint16_t ErrorAt = 0;     // 0 when the whole text was taken, else the
                              // 1-based position of the fault
    NumberFault Fault = NumberFault::None;
    bool Percent = false;     // a well-formed percent, whose bytes
                              // PercentOf gives
};

ConvertedNumber ConvertNumber(const Text& text);

// For a text that ConvertNumber takes as a percent: that percent of whole,
// rounded up to a whole byte (whole itself for 100 %). 0 for any other
// text, and when whole is not above 0.
ByteCount PercentOf(const Text& text, ByteCount whole);

}  // namespace kova

#endif
