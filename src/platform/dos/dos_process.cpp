// Process start and end on DOS: the entry the start-up stub calls, the
// vectors taken and given back, and the runtime pieces the compiler expects
// from a C++ program built without a library.
#include "platform/dos/dos_process.h"

#include "platform/dos/bios.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_platform.h"
#include "run/startup.h"

extern "C" {
uint8_t kova_psp_tail[128];
uint16_t kova_env_segment;
volatile uint8_t kova_break_flag;
volatile uint8_t kova_critical_seen;
volatile uint16_t kova_critical_code;

// In start.S.
void kova_break_entry();
void kova_critical_entry();
}

namespace kova::dos {
namespace {

struct TakenVector {
    uint8_t number;
    void (*entry)();
    Vector old;
    bool taken;
};

TakenVector g_vectors[] = {
    {0x1B, kova_break_entry, {}, false},
    {0x23, kova_break_entry, {}, false},
    {0x24, kova_critical_entry, {}, false},
};

// The memory lent to the core, given back at the end; nullptr until lent.
DosMemory* g_lent = nullptr;

// DOS's own Ctrl-C handling ends a program with its own code (some DOS
// kernels with 0) before our handlers decide: it is kept out for the run.
// The BREAK setting goes off (DOS then looks for Ctrl-C only at character
// I/O), and the console handles go to raw mode (no look at all at their
// reads and writes); the program looks for the key itself. Both are given
// back as found.
struct ConsoleHandle {
    uint16_t handle;
    uint16_t mode;
    bool changed;
};

ConsoleHandle g_handles[] = {{0, 0, false}, {1, 0, false}, {2, 0, false}};
uint8_t g_breakSetting = 0;
bool g_breakSettingTaken = false;

constexpr uint16_t kCharacterDevice = 0x80;
constexpr uint16_t kConsoleInOrOut = 0x03;
constexpr uint16_t kRawMode = 0x20;

bool SetDeviceMode(uint16_t handle, uint16_t mode) {
    Regs r;
    r.ax = 0x4401;
    r.bx = handle;
    r.dx = static_cast<uint16_t>(mode & 0xFF);  // DH must be 0
    Dos(r);
    return !r.carry;
}

void KeepDosBreaksOut() {
    Regs r;
    r.ax = 0x3300;
    Dos(r);
    g_breakSetting = static_cast<uint8_t>(r.dx & 0xFF);
    r = Regs{};
    r.ax = 0x3301;
    r.dx = 0;
    Dos(r);
    g_breakSettingTaken = true;
    for (ConsoleHandle& h : g_handles) {
        r = Regs{};
        r.ax = 0x4400;
        r.bx = h.handle;
        Dos(r);
        if (r.carry || (r.dx & kCharacterDevice) == 0 || (r.dx & kConsoleInOrOut) == 0) continue;
        if ((r.dx & kRawMode) != 0) continue;
        h.mode = r.dx;
        h.changed = SetDeviceMode(h.handle, static_cast<uint16_t>(r.dx | kRawMode));
    }
}

void GiveDosBreaksBack() {
    for (ConsoleHandle& h : g_handles) {
        if (h.changed) SetDeviceMode(h.handle, h.mode);
        h.changed = false;
    }
    if (!g_breakSettingTaken) return;
    Regs r;
    r.ax = 0x3301;
    r.dx = g_breakSetting;
    Dos(r);
    g_breakSettingTaken = false;
}

}  // namespace

void TakeVectors() {
    const uint16_t cs = CodeSegment();
    for (TakenVector& v : g_vectors) {
        v.old = GetVector(v.number);
        v.taken = true;
        SetVector(v.number, Vector{Offset(reinterpret_cast<const void*>(v.entry)), cs});
    }
    KeepDosBreaksOut();
}

void Terminate(uint8_t code) {
    if (g_lent != nullptr) g_lent->GiveBack();
    g_lent = nullptr;
    GiveDosBreaksBack();
    for (TakenVector& v : g_vectors) {
        if (v.taken) SetVector(v.number, v.old);
        v.taken = false;
    }
    Regs r;
    r.ax = static_cast<uint16_t>(0x4C00 | code);
    Dos(r);
    __builtin_unreachable();
}

}  // namespace kova::dos

namespace {

// A preview's marks: 8 KiB, more than the stack holds, so they stand with
// the program's data (cleared by the start-up stub).
kova::PreviewMarks g_marks;

}  // namespace

// Called by the start-up stub with the stack and the data ready. Memory
// from DOS lets the engine read the directory once and sort it; without it
// (DOS has too little) the engine makes its passes.
extern "C" [[noreturn]] void kova_main() {
    kova::dos::TakeVectors();
    kova::dos::DosPlatform os;
    kova::dos::DosMemory memory;
    kova::Memory* lent = nullptr;
    if (memory.Start()) {
        kova::dos::g_lent = &memory;
        lent = &memory;
    }
    kova::RunKova(os, lent, g_marks);
}

// A pure virtual function reached through a half-built object: cannot
// happen in this program; end the run rather than run wild.
extern "C" void __cxa_pure_virtual() { kova::dos::Terminate(kova::dos::kBreakExitCode); }
