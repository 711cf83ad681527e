// The machine calls of the DOS platform: DOS (INT 21h), video BIOS (INT 10h)
// and keyboard BIOS (INT 16h), each taking and giving the registers it
// uses. Every register a call may change is an output, so the compiler
// never keeps a value in one across the call. Our code runs with
// CS = DS = ES = SS, so a near pointer is a DS offset.
#ifndef KOVA_PLATFORM_DOS_BIOS_H
#define KOVA_PLATFORM_DOS_BIOS_H

#include <cstdint>

namespace kova::dos {

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;  // DOS: the request failed, ax holds the code
    bool zero = false;   // INT 16h 11h: no key waiting
};

// A near pointer as the 16-bit offset DOS expects in DX or SI.
inline uint16_t Offset(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline void Dos(Regs& r) {
    uint8_t carry;
    asm volatile("int $0x21\n\tsetc %[cf]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                   [cf] "=m"(carry)
                 :
                 : "memory", "cc");
    r.carry = carry != 0;
}

// Some video BIOSes change BP on scrolls; it is kept around the call.
inline void Video(Regs& r) {
    asm volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory", "cc");
}

inline void Keyboard(Regs& r) {
    uint8_t zero;
    asm volatile("int $0x16\n\tsetz %[zf]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [zf] "=m"(zero)
                 :
                 : "memory", "cc");
    r.zero = zero != 0;
}

// DOS 1Bh (allocation information of the default drive) points DS:BX at the
// media byte: DS is saved and restored around it. AL sectors per cluster
// (FFh for an invalid drive), CX bytes per sector, DX clusters.
inline void DosAllocationInfo(Regs& r) {
    asm volatile("pushw %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory", "cc");
}

// A DOS request that takes a segment in ES (49h free, 4Ah resize): AX and
// BX in and out; true when it failed (carry), AX then holding the code.
inline bool DosOnSegment(uint16_t& ax, uint16_t& bx, uint16_t segment) {
    uint8_t carry;
    asm volatile("pushw %%es\n\tmovw %[seg], %%es\n\tint $0x21\n\tpopw %%es\n\tsetc %[cf]"
                 : "+a"(ax), "+b"(bx), [cf] "=q"(carry)
                 : [seg] "d"(segment)
                 : "cx", "si", "di", "memory", "cc");
    return carry != 0;
}

// n bytes (at most 65535) from fromSegment:fromOffset to
// toSegment:toOffset, neither range crossing the end of its segment; DS
// and ES are kept around the copy.
inline void FarCopy(uint16_t toSegment, uint16_t toOffset, uint16_t fromSegment, uint16_t fromOffset,
                    uint16_t n) {
    uint32_t di = toOffset, si = fromOffset, cx = n;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %[from], %%ds\n\tmovw %[to], %%es\n\t"
                 "rep movsb\n\tpopw %%es\n\tpopw %%ds"
                 : "+D"(di), "+S"(si), "+c"(cx)
                 : [from] "a"(fromSegment), [to] "d"(toSegment)
                 : "memory");
}

inline uint16_t DataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// One byte of memory outside our segment.
inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %[seg], %%fs\n\tmovb %%fs:(%%bx), %[v]"
                 : [v] "=q"(value)
                 : [seg] "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

inline uint16_t CodeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// An interrupt vector as DOS 35h gives it and 25h takes it.
struct Vector {
    uint16_t offset = 0, segment = 0;
};

inline Vector GetVector(uint8_t number) {
    Vector v;
    uint16_t ax = static_cast<uint16_t>(0x3500 | number);
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %[seg]\n\tpopw %%es"
                 : "+a"(ax), "=b"(v.offset), [seg] "=r"(v.segment)
                 :
                 : "memory", "cc");
    return v;
}

inline void SetVector(uint8_t number, Vector v) {
    uint16_t ax = static_cast<uint16_t>(0x2500 | number);
    asm volatile("pushw %%ds\n\tmovw %[seg], %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax)
                 : "d"(v.offset), [seg] "r"(v.segment)
                 : "memory", "cc");
}

}  // namespace kova::dos

#endif
