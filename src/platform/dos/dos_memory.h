// The memory KOVA.EXE lends the core: blocks of conventional memory from
// DOS (INT 21h 48h, 4Ah, 49h), beyond the program's one 64 KiB segment.
// The core addresses nothing outside that segment, so a block answered by
// Resize is its segment (never 0) and the core reaches its bytes through
// Read and Write, which copy them in and out of its segment. Every block
// still lent is given back before the process ends (GiveBack).
#ifndef KOVA_PLATFORM_DOS_DOS_MEMORY_H
#define KOVA_PLATFORM_DOS_DOS_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace kova::dos {

class DosMemory final : public Memory {
public:
    // DOS loads a flat image with every free paragraph given to it: the
    // program's block is cut to its 64 KiB segment so that DOS has memory
    // to lend. False when DOS refuses the cut; then nothing is lent.
    bool Start();

    // 48h for a new block; 4Ah to resize one in place, else 48h, a copy
    // and 49h; 49h to free. More than DOS has answers nullptr.
    void* Resize(void* block, size_t oldSize, size_t newSize) override;
    // The larger of the most the block can grow to in place (4Ah asked for
    // every paragraph) and DOS's largest free block (48h asked for every
    // paragraph). A DOS that enlarges a block as far as it can when 4Ah
    // fails leaves it so; Resize then cuts it to what is asked.
    size_t MostLendable(const void* block, size_t size) override;
    void Read(const void* block, size_t at, void* to, size_t n) override;
    void Write(void* block, size_t at, const void* from, size_t n) override;

    // Frees every block still lent (49h).
    void GiveBack();

private:
    static constexpr int kMostBlocks = 8;  // the engine holds one at a time

    bool Note(uint16_t segment);
    void Forget(uint16_t segment);
    void Free(uint16_t segment);

    uint16_t lent_[kMostBlocks] = {};
};

}  // namespace kova::dos

#endif
