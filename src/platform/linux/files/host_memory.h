// The memory kova on Linux lends the core. What it lends lives until the
// process ends, which is how every run ends. A small block comes from the
// C library's allocator; a large one is a mapping of its own, grown by
// mremap(2), which moves pages rather than copying them, so a block that
// doubles again and again to a million files' notes costs what it holds
// and leaves nothing behind (from the allocator, a block that must move
// leaves its old room in the heap, where the process keeps it).
#ifndef KOVA_PLATFORM_HOST_FILES_HOST_MEMORY_H
#define KOVA_PLATFORM_HOST_FILES_HOST_MEMORY_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/system/system_calls.h"
#include "platform/memory.h"

namespace kova::host {

class HostMemory final : public Memory {
public:
    // A block of this size or more is a mapping of its own.
    static constexpr size_t kMapped = 256 * 1024;

    void* Resize(void* block, size_t oldSize, size_t newSize) override {
        const bool wasMapped = block != nullptr && oldSize >= kMapped;
        if (newSize == 0) {
            Release(block, oldSize, wasMapped);
            return nullptr;
        }
        if (newSize < kMapped && !wasMapped) return std::realloc(block, newSize);  // nullptr leaves block as it was
        if (wasMapped && newSize >= kMapped) {
            return kernel.mremap(block, Pages(oldSize), Pages(newSize), MREMAP_MAYMOVE);  // nullptr on failure
        }
        // Between the allocator and a mapping: a fresh block and a copy.
        void* fresh = newSize >= kMapped ? Map(newSize) : std::malloc(newSize);
        if (fresh == nullptr) return nullptr;
        if (block != nullptr) std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        Release(block, oldSize, wasMapped);
        return fresh;
    }

private:
    static size_t Pages(size_t bytes) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page * page;
    }
    static void* Map(size_t bytes) {
        return kernel.mmap(nullptr, Pages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    static void Release(void* block, size_t size, bool mapped) {
        if (block == nullptr) return;
        if (mapped)
            kernel.munmap(block, Pages(size));
        else
            std::free(block);
    }
};

}  // namespace kova::host

#endif
