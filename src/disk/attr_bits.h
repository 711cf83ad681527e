// Test, clear or set one bit of a DOS attribute value, named by its mask
// (kAttrArchive and the other kAttr masks of platform.h), and what the
// attribute byte of a search entry says about the entry.
#ifndef KOVA_DISK_ATTR_BITS_H
#define KOVA_DISK_ATTR_BITS_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// An ordinary file: none of the hidden, system, volume-label and directory
// bits. Only such entries take part in a total or a pass, whatever a
// search returned: a drive's driver may return others to a search that
// should leave them out.
constexpr bool IsOrdinaryFile(uint8_t attr) {
    return (attr & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory)) == 0;
}

enum class AttrBitAction { Clear, Set, Test };

// Byte form (the attribute byte of a search entry) and word form (the word
// of the attribute requests). mask holds exactly one bit. The value changes
// in place; the result says whether the bit is set afterwards. No other bit
// ever changes.
bool AttrBitOp(uint8_t& value, uint8_t mask, AttrBitAction action);
bool AttrBitOp(uint16_t& value, uint16_t mask, AttrBitAction action);

}  // namespace kova

#endif
