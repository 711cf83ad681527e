// The memory KOVA.EXE lends the core (see dos_memory.h).
#include "platform/dos/dos_memory.h"

#include "platform/dos/bios.h"

namespace kova::dos {
namespace {

constexpr uint16_t kOwnParagraphs = 0x1000;      // 64 KiB: code, data and stack
constexpr size_t kLargestBlock = 0xFFFFul * 16;  // what one 48h request can give
constexpr uint16_t kLargestCopy = 0xFF00;        // bytes per far copy, a paragraph apart

uint16_t SegmentOf(const void* block) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block)); }

void* BlockOf(uint16_t segment) { return reinterpret_cast<void*>(static_cast<uintptr_t>(segment)); }

uint16_t Paragraphs(size_t bytes) { return static_cast<uint16_t>((bytes + 15) / 16); }

// The segment and offset of byte at of a block, the offset below 16.
void Locate(uint16_t segment, size_t at, uint16_t& seg, uint16_t& off) {
    seg = static_cast<uint16_t>(segment + at / 16);
    off = static_cast<uint16_t>(at % 16);
}

// n bytes from one place of conventional memory to another, in pieces that
// keep both ranges inside their segments.
void CopyFar(uint16_t toSegment, size_t toAt, uint16_t fromSegment, size_t fromAt, size_t n) {
    while (n > 0) {
        const uint16_t piece = n < kLargestCopy ? static_cast<uint16_t>(n) : kLargestCopy;
        uint16_t ts, to, fs, fo;
        Locate(toSegment, toAt, ts, to);
        Locate(fromSegment, fromAt, fs, fo);
        FarCopy(ts, to, fs, fo, piece);
        toAt += piece;
        fromAt += piece;
        n -= piece;
    }
}

}  // namespace

bool DosMemory::Start() {
    uint16_t ax = 0x4A00, bx = kOwnParagraphs;
    return !DosOnSegment(ax, bx, CodeSegment());
}

bool DosMemory::Note(uint16_t segment) {
    for (uint16_t& s : lent_) {
        if (s == 0) {
            s = segment;
            return true;
        }
    }
    return false;
}

void DosMemory::Forget(uint16_t segment) {
    for (uint16_t& s : lent_)
        if (s == segment) s = 0;
}

void DosMemory::Free(uint16_t segment) {
    uint16_t ax = 0x4900, bx = 0;
    DosOnSegment(ax, bx, segment);
    Forget(segment);
}

void* DosMemory::Resize(void* block, size_t oldSize, size_t newSize) {
    const uint16_t old = SegmentOf(block);
    if (newSize == 0) {
        if (old != 0) Free(old);
        return nullptr;
    }
    if (newSize > kLargestBlock) return nullptr;
    uint16_t ax = 0x4A00, bx = Paragraphs(newSize);
    if (old != 0 && !DosOnSegment(ax, bx, old)) return block;
    Regs r;
    r.ax = 0x4800;
    r.bx = Paragraphs(newSize);
    Dos(r);
    if (r.carry) return nullptr;
    const uint16_t fresh = r.ax;
    if (!Note(fresh)) {
        Free(fresh);
        return nullptr;
    }
    if (old != 0) {
        CopyFar(fresh, 0, old, 0, oldSize < newSize ? oldSize : newSize);
        Free(old);
    }
    return BlockOf(fresh);
}

size_t DosMemory::MostLendable(const void* block, size_t size) {
    Regs r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    Dos(r);  // fails, with the largest free block in BX
    size_t most = r.carry ? size_t{r.bx} * 16 : kLargestBlock;
    const uint16_t segment = SegmentOf(block);
    if (segment != 0) {
        uint16_t ax = 0x4A00, bx = 0xFFFF;
        const size_t inPlace = DosOnSegment(ax, bx, segment) ? size_t{bx} * 16 : kLargestBlock;
        if (inPlace > most) most = inPlace;
    }
    return most < size ? size : most;
}

void DosMemory::Read(const void* block, size_t at, void* to, size_t n) {
    uint16_t seg, off;
    Locate(SegmentOf(block), at, seg, off);
    FarCopy(DataSegment(), Offset(to), seg, off, static_cast<uint16_t>(n));
}

void DosMemory::Write(void* block, size_t at, const void* from, size_t n) {
    uint16_t seg, off;
    Locate(SegmentOf(block), at, seg, off);
    FarCopy(seg, off, DataSegment(), Offset(from), static_cast<uint16_t>(n));
}

void DosMemory::GiveBack() {
    for (const uint16_t s : lent_)
        if (s != 0) Free(s);
}

}  // namespace kova::dos
