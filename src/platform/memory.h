// Memory a hosted build lends the core, handed over at start as an
// allocator, so the core itself never touches a heap: on DOS there is
// none, and the core runs without one.
#ifndef KOVA_PLATFORM_MEMORY_H
#define KOVA_PLATFORM_MEMORY_H

#include <cstddef>

namespace kova {

class Memory {
public:
    // Resizes block (nullptr for a new one) from oldSize to newSize bytes,
    // keeping its content up to the smaller of the two; a newSize of 0
    // frees it and answers nullptr. A request that cannot be met answers
    // nullptr and leaves block as it was.
    virtual void* Resize(void* block, size_t oldSize, size_t newSize) = 0;

protected:
    ~Memory() = default;
};

}  // namespace kova

#endif
