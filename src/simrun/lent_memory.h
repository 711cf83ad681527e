// The memory a run on the simulated PC lends the core when it runs the
// indexed engine. It keeps every block it handed out and frees what is left
// when it goes, since a simulated run ends by unwinding out of the core.
// A byte limit makes requests past it fail, as a machine out of memory
// would.
#ifndef KOVA_SIMRUN_LENT_MEMORY_H
#define KOVA_SIMRUN_LENT_MEMORY_H

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <set>

#include "platform/memory.h"

namespace kova::simrun {

class LentMemory final : public Memory {
public:
    explicit LentMemory(size_t limit = std::numeric_limits<size_t>::max()) : limit_(limit) {}
    LentMemory(const LentMemory&) = delete;
    LentMemory& operator=(const LentMemory&) = delete;
    ~LentMemory() {
        for (void* b : blocks_) std::free(b);
    }

    void* Resize(void* block, size_t oldSize, size_t newSize) override {
        if (newSize == 0) {
            Forget(block, oldSize);
            return nullptr;
        }
        if (newSize > oldSize && newSize - oldSize > limit_ - used_) return nullptr;
        void* grown = std::realloc(block, newSize);
        if (grown == nullptr) return nullptr;
        blocks_.erase(block);
        blocks_.insert(grown);
        used_ = used_ - oldSize + newSize;
        if (used_ > peak_) peak_ = used_;
        return grown;
    }
    // What is left below the limit, added to the block.
    size_t MostLendable(const void*, size_t size) override {
        const size_t left = limit_ - used_;
        return left > std::numeric_limits<size_t>::max() - size ? std::numeric_limits<size_t>::max() : size + left;
    }
    size_t Used() const { return used_; }
    // The most it has lent at once.
    size_t Peak() const { return peak_; }

private:
    void Forget(void* block, size_t size) {
        if (block == nullptr) return;
        blocks_.erase(block);
        std::free(block);
        used_ -= size;
    }

    size_t limit_;
    size_t used_ = 0;
    size_t peak_ = 0;
    std::set<void*> blocks_;
};

}  // namespace kova::simrun

#endif
