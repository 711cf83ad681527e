// Memory a build lends the core, handed over at start as an allocator, so
// the core itself never touches a heap: on DOS there is none, and the core
// runs without one. What a hosted build lends the core addresses in place;
// what the DOS program lends lies outside the one 64 KiB segment the core
// addresses, so the core reaches it through the lender's copies (Read,
// Write), as platform/config.h chooses per build (kLentMemoryInPlace).
#ifndef KOVA_PLATFORM_MEMORY_H
#define KOVA_PLATFORM_MEMORY_H

#include <cstddef>

namespace kova {

class Memory {
public:
    // Resizes block (nullptr for a new one) from oldSize to newSize bytes,
    // keeping its content up to the smaller of the two; a newSize of 0
    // frees it and answers nullptr. A request that cannot be met answers
    // nullptr and leaves block as it was. The block answered stands for
    // the memory; only a lender whose blocks are addressed in place
    // answers a pointer to it.
    virtual void* Resize(void* block, size_t oldSize, size_t newSize) = 0;
    // The most bytes that block (nullptr for none yet) of size bytes could
    // be resized to now, in place or moved; never less than size. A lender
    // that cannot tell answers size.
    virtual size_t MostLendable(const void* block, size_t size) {
        (void)block;
        return size;
    }
    // Copies n bytes at offset at of block to the core's own memory, and
    // back; the bytes lie inside the block. By default the block is
    // ordinary memory.
    virtual void Read(const void* block, size_t at, void* to, size_t n) {
        __builtin_memcpy(to, static_cast<const char*>(block) + at, n);
    }
    virtual void Write(void* block, size_t at, const void* from, size_t n) {
        __builtin_memcpy(static_cast<char*>(block) + at, from, n);
    }

protected:
    ~Memory() = default;
};

}  // namespace kova

#endif
