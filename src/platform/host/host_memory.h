// The memory kova on Linux lends the core: the C library's allocator. What
// it lends lives until the process ends, which is how every run ends.
#ifndef KOVA_PLATFORM_HOST_HOST_MEMORY_H
#define KOVA_PLATFORM_HOST_HOST_MEMORY_H

#include <cstdlib>

#include "platform/memory.h"

namespace kova::host {

class HostMemory final : public Memory {
public:
    void* Resize(void* block, size_t, size_t newSize) override {
        if (newSize == 0) {
            std::free(block);
            return nullptr;
        }
        return std::realloc(block, newSize);  // nullptr leaves block as it was
    }
};

}  // namespace kova::host

#endif
