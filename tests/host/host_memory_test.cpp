// The memory the Linux program lends the core: a block keeps its bytes as
// it grows from the allocator into a mapping of its own, doubles there, and
// shrinks back, and a request that cannot be met leaves the block as it was.
#include "platform/linux/files/host_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kova::host {
namespace {

uint8_t ByteAt(size_t i) { return static_cast<uint8_t>(i * 131 + 7); }

TEST(HostMemory, ABlockKeepsItsBytesAcrossEveryKindOfResize) {
    HostMemory memory;
    void* block = nullptr;
    size_t size = 0;
    std::vector<size_t> sizes;
    for (size_t s = 1; s <= (size_t{64} << 20); s *= 4) sizes.push_back(s);
    for (size_t s = (size_t{16} << 20); s >= 1; s /= 8) sizes.push_back(s);  // and back down
    for (const size_t wanted : sizes) {
        void* moved = memory.Resize(block, size, wanted);
        ASSERT_NE(moved, nullptr) << wanted;
        auto* bytes = static_cast<uint8_t*>(moved);
        const size_t kept = size < wanted ? size : wanted;
        for (size_t i = 0; i < kept; i += 4093) ASSERT_EQ(bytes[i], ByteAt(i)) << size << " to " << wanted;
        if (kept > 0) {
            ASSERT_EQ(bytes[kept - 1], ByteAt(kept - 1)) << size << " to " << wanted;
        }
        for (size_t i = kept; i < wanted; ++i) bytes[i] = ByteAt(i);
        block = moved;
        size = wanted;
    }
    EXPECT_EQ(memory.Resize(block, size, 0), nullptr);
}

TEST(HostMemory, ARequestThatCannotBeMetLeavesTheBlockAsItWas) {
    HostMemory memory;
    for (const size_t start : {size_t{100}, HostMemory::kMapped * 2}) {
        void* block = memory.Resize(nullptr, 0, start);
        ASSERT_NE(block, nullptr);
        static_cast<uint8_t*>(block)[0] = 42;
        EXPECT_EQ(memory.Resize(block, start, ~size_t{0} / 2), nullptr) << start;
        EXPECT_EQ(static_cast<uint8_t*>(block)[0], 42) << start;
        memory.Resize(block, start, 0);
    }
}

}  // namespace
}  // namespace kova::host
