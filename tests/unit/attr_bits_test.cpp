// One bit of an attribute byte or word, named by its mask: Clear turns it
// off, Set on, Test reports it, and no other bit ever moves.
#include <gtest/gtest.h>

#include "disk/attr_bits.h"

namespace {

using kova::AttrBitAction;
using kova::AttrBitOp;

// Every value of the width, every bit, every action, against plain bit
// arithmetic.
template <typename Value>
void CheckEveryValueAndBit(unsigned bits) {
    // 8 bits give 255, 16 give 65535. The width has to stay below that of unsigned, or the shift
    // is undefined.
    const unsigned top = (1u << bits) - 1;
    // The counter is wider than Value on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned v = 0; v <= top; ++v) {
        for (unsigned bit = 0; bit < bits; ++bit) {
            const unsigned mask = 1u << bit;
            // For v 0x21 and mask 0x20 the rows expect 0x01, 0x21 and 0x21.
            const struct {
                AttrBitAction action;
                unsigned after;
            } actions[] = {
                {AttrBitAction::Clear, v & ~mask},
                {AttrBitAction::Set, v | mask},
                {AttrBitAction::Test, v},
            };
            for (const auto& a : actions) {
                // AttrBitOp changes its argument in place, so each action starts from a new copy
                // of v.
                Value value = static_cast<Value>(v);
                const bool result = AttrBitOp(value, static_cast<Value>(mask), a.action);
                ASSERT_EQ(value, static_cast<Value>(a.after))
                    << "value " << v << " bit " << bit << " action " << static_cast<int>(a.action);
                // The result is the bit's state after the action, not before: false for Clear,
                // true for Set, the bit as it stands for Test.
                ASSERT_EQ(result, (a.after & mask) != 0)
                    << "value " << v << " bit " << bit << " action " << static_cast<int>(a.action);
            }
        }
    }
}

TEST(AttrBitOp, ByteFormOverEveryValueAndBit) { CheckEveryValueAndBit<uint8_t>(8); }

// 65536 values by 16 bits by 3 actions make 3145728 calls; ASSERT leaves at the first mismatch
// instead of reporting thousands.
TEST(AttrBitOp, WordFormOverEveryValueAndBit) { CheckEveryValueAndBit<uint16_t>(16); }

TEST(AttrBitOp, ArchiveAndEndBits) {
    // Expected values are written out here, not computed, and the bit is given by number: 5
    // becomes mask 0x20 in the loop below.
    const struct {
        unsigned before;
        uint8_t bit;
        AttrBitAction action;
        unsigned after;
        bool result;
    } bytes[] = {
        {0x21, 5, AttrBitAction::Test, 0x21, true},
        {0x21, 5, AttrBitAction::Clear, 0x01, false},
        {0x01, 5, AttrBitAction::Set, 0x21, true},
        {0x01, 5, AttrBitAction::Test, 0x01, false},
        {0x01, 5, AttrBitAction::Clear, 0x01, false},  // already clear
        {0x21, 5, AttrBitAction::Set, 0x21, true},     // already set
        {0xFF, 5, AttrBitAction::Clear, 0xDF, false},
        {0x00, 5, AttrBitAction::Set, 0x20, true},     // the archive bit is 20h
        {0x00, 7, AttrBitAction::Set, 0x80, true},
        {0x80, 7, AttrBitAction::Clear, 0x00, false},
        {0xFF, 0, AttrBitAction::Clear, 0xFE, false},
    };
    for (const auto& c : bytes) {
        uint8_t value = static_cast<uint8_t>(c.before);
        // The call has to come before the check of value, which it modifies. EXPECT lets the
        // remaining rows run after a failure.
        EXPECT_EQ(AttrBitOp(value, static_cast<uint8_t>(1u << c.bit), c.action), c.result) << std::hex << c.before;
        EXPECT_EQ(value, c.after) << std::hex << c.before;
    }
    // These rows reach into the high byte and check that it stays put when a low bit moves: 0xFF01
    // with bit 5 set gives 0xFF21.
    const struct {
        unsigned before;
        uint8_t bit;
        AttrBitAction action;
        unsigned after;
        bool result;
    } words[] = {
        {0x7FFF, 15, AttrBitAction::Set, 0xFFFF, true},
        {0x8000, 15, AttrBitAction::Clear, 0x0000, false},
        {0xFFFF, 15, AttrBitAction::Test, 0xFFFF, true},
        {0x0021, 5, AttrBitAction::Clear, 0x0001, false},
        {0xFF01, 5, AttrBitAction::Set, 0xFF21, true},
        {0x0000, 8, AttrBitAction::Set, 0x0100, true},
    };
    for (const auto& c : words) {
        uint16_t value = static_cast<uint16_t>(c.before);
        // The shift is done in int, so bit 15 gives 0x8000 and still fits the 16-bit mask.
        EXPECT_EQ(AttrBitOp(value, static_cast<uint16_t>(1u << c.bit), c.action), c.result) << std::hex << c.before;
        EXPECT_EQ(value, c.after) << std::hex << c.before;
    }
}

}  // namespace
