// Test, clear or set one numbered bit of a DOS attribute value.
#ifndef KOVA_DISK_ATTR_BITS_H
#define KOVA_DISK_ATTR_BITS_H

#include <cstdint>

namespace kova {

enum class AttrBitAction { Clear, Set, Test };

constexpr uint8_t kArchiveBit = 5;

// Byte form (bit 0 to 7) and word form (bit 0 to 15). The value changes in
// place; the result says whether the bit is set afterwards. No other bit
// ever changes.
bool AttrBitOp(uint8_t& value, uint8_t bit, AttrBitAction action);
bool AttrBitOp(uint16_t& value, uint8_t bit, AttrBitAction action);

}  // namespace kova

#endif
