// Attribute bit operations (see attr_bits.h).
#include "disk/attr_bits.h"

namespace kova {
namespace {

template <typename Value>
bool ApplyBit(Value& value, Value mask, AttrBitAction action) {
    const bool set = (value & mask) == mask;
    // Clearing subtracts and setting adds, so each may run only when the bit's present state calls
    // for it: adding 20h to 21h would carry to 41h and disturb a neighbouring bit.
    if (action == AttrBitAction::Clear && set) value = static_cast<Value>(value - mask);
    if (action == AttrBitAction::Set && !set) value = static_cast<Value>(value + mask);
    return (value & mask) == mask;
}

}  // namespace

bool AttrBitOp(uint8_t& value, uint8_t mask, AttrBitAction action) { return ApplyBit(value, mask, action); }

bool AttrBitOp(uint16_t& value, uint16_t mask, AttrBitAction action) { return ApplyBit(value, mask, action); }

}  // namespace kova
