// Attribute bit operations. The mask is formed as an exact power of two by
// shifting, so bit 5 gives 32 and never 31.
#include "disk/attr_bits.h"

namespace kova {
namespace {

template <typename Value>
bool ApplyBit(Value& value, uint8_t bit, AttrBitAction action) {
    const Value mask = static_cast<Value>(1u << bit);
    const bool set = (value & mask) == mask;
    if (action == AttrBitAction::Clear && set) value = static_cast<Value>(value - mask);
    if (action == AttrBitAction::Set && !set) value = static_cast<Value>(value + mask);
    return (value & mask) == mask;
}

}  // namespace

bool AttrBitOp(uint8_t& value, uint8_t bit, AttrBitAction action) {
    return ApplyBit(value, static_cast<uint8_t>(bit & 7u), action);
}

bool AttrBitOp(uint16_t& value, uint8_t bit, AttrBitAction action) {
    return ApplyBit(value, static_cast<uint8_t>(bit & 15u), action);
}

}  // namespace kova
