// The DOS services of the DOS platform (see dos_platform.h): drive, find,
// file, device and process requests through INT 21h.
#include "platform/command_tail.h"
#include "platform/dos/bios.h"
#include "platform/dos/dos_platform.h"
#include "platform/dos/dos_process.h"

namespace kova::dos {
namespace {

constexpr uint16_t kInvalidDriveAnswer = 0xFFFF;
constexpr int32_t kLargestCount = 2147483647;
constexpr uint8_t kPathMax = 127;

// A DOS disk transfer area as find first / next fill it.
struct TransferArea {
    uint8_t reserved[21];
    uint8_t attr;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
} __attribute__((packed));
static_assert(sizeof(TransferArea) == 43, "DOS fills 43 bytes");
static_assert(sizeof(TransferArea) <= sizeof(ScanState), "the scan state holds the area");

// A text as the NUL-terminated string DOS reads at DS:DX. Requests never
// overlap, so one buffer with the data serves them all and no call takes
// room for it on the stack; the offset is good until the next request.
char g_pathZ[Text::kMax + 1];

uint16_t PathZ(const Text& t) {
    for (uint8_t i = 0; i < t.len; ++i) g_pathZ[i] = t.data[i];
    g_pathZ[t.len] = '\0';
    return Offset(g_pathZ);
}

// A request that may meet a device error: the critical-error entry notes
// it and answers "fail".
void DosWatched(Regs& r) {
    kova_critical_seen = 0;
    Dos(r);
}

// Only the bytes that count: the scans run over every entry of the
// directory twice a group, so clearing the whole name text each time would
// cost more than the search itself. The bytes behind the length are left
// as they were; nothing reads a text past its length.
void FillEntry(SearchEntry& entry) {
    const auto* dta = reinterpret_cast<const TransferArea*>(entry.Scan.bytes);
    entry.Attr = dta->attr;
    entry.Time = (static_cast<uint32_t>(dta->date) << 16) | dta->time;
    entry.Size = static_cast<int32_t>(dta->size);
    uint8_t n = 0;
    for (; n < 12 && dta->name[n] != '\0'; ++n) entry.Name.data[n] = dta->name[n];
    entry.Name.len = n;
}

}  // namespace

// The code a failed request reports: a device error behind it gives 150
// plus the critical-error number, whatever DOS answered (83, "fail").
uint16_t DosPlatform::DosCode(uint16_t code) {
    if (kova_critical_seen == 0) return code;
    return static_cast<uint16_t>(kDosCriticalBase + (kova_critical_code & 0xFF));
}

void DosPlatform::NoteIoFailure(uint16_t code) { ioResult_ = DosCode(code); }

AllocationData DosPlatform::AllocationInfo() {
    Regs r;
    r.ax = 0x1B00;
    DosAllocationInfo(r);
    AllocationData a;
    const uint8_t sectors = static_cast<uint8_t>(r.ax & 0xFF);
    if (sectors == 0xFF) return a;
    a.SectorsPerCluster = sectors;
    a.BytesPerSector = r.cx;
    return a;
}

// Clusters times bytes per cluster kept to 16 bits: at most 65535 * 65535,
// which fits 32 unsigned bits, so no wider arithmetic is needed.
int32_t DosPlatform::SpaceOf(bool free) {
    Regs r;
    r.ax = 0x3600;
    r.dx = 0;
    DosWatched(r);
    if (r.ax == kInvalidDriveAnswer) return -1;
    const uint16_t cluster = static_cast<uint16_t>(r.ax * r.cx);
    const uint32_t bytes = static_cast<uint32_t>(free ? r.bx : r.dx) * cluster;
    return bytes > static_cast<uint32_t>(kLargestCount) ? kLargestCount : static_cast<int32_t>(bytes);
}

ByteCount DosPlatform::DriveFreeBytes() { return SpaceOf(true); }
ByteCount DosPlatform::DriveTotalBytes() { return SpaceOf(false); }

Text DosPlatform::CurrentDirectory() {
    Regs r;
    r.ax = 0x1900;
    Dos(r);
    Text t;
    t.Append(static_cast<char>('A' + (r.ax & 0xFF))).Append(":\\");
    char path[64] = {};
    r = Regs{};
    r.ax = 0x4700;
    r.dx = 0;
    r.si = Offset(path);
    DosWatched(r);
    if (r.carry) return t;
    for (uint8_t i = 0; i < sizeof path && path[i] != '\0'; ++i) t.Append(path[i]);
    return t;
}

// 1Ah only when the area moves: a scan that goes on alone keeps its area,
// and another scan, or the same one continued from a copy of its entry,
// sets its own again.
void DosPlatform::UseTransferArea(SearchEntry& entry) {
    const uint16_t area = Offset(entry.Scan.bytes);
    if (area == transferArea_) return;
    Regs r;
    r.ax = 0x1A00;
    r.dx = area;
    Dos(r);
    transferArea_ = area;
}

void DosPlatform::FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) {
    UseTransferArea(entry);
    Regs r;
    r.ax = 0x4E00;
    r.cx = mask;
    r.dx = PathZ(pattern);
    DosWatched(r);
    lastDosError_ = r.carry ? DosCode(r.ax) : uint16_t{kDosOk};
    if (!r.carry) FillEntry(entry);
}

void DosPlatform::FindNextEntry(SearchEntry& entry) {
    UseTransferArea(entry);
    Regs r;
    r.ax = 0x4F00;
    DosWatched(r);
    lastDosError_ = r.carry ? DosCode(r.ax) : uint16_t{kDosOk};
    if (!r.carry) FillEntry(entry);
}

uint16_t DosPlatform::LastDosError() { return lastDosError_; }

FileHandle DosPlatform::OpenExisting(const Text& name) {
    Regs r;
    r.ax = 0x3D02;
    r.dx = PathZ(name);
    DosWatched(r);
    if (!r.carry) return r.ax;
    NoteIoFailure(r.ax);
    return kNoFile;
}

ByteCount DosPlatform::FileSizeOf(FileHandle file) {
    Regs r;
    r.ax = 0x4202;
    r.bx = file;
    DosWatched(r);
    if (r.carry) {
        NoteIoFailure(r.ax);
        return 0;
    }
    const int32_t size = static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
    r = Regs{};
    r.ax = 0x4200;
    r.bx = file;
    DosWatched(r);
    if (r.carry) NoteIoFailure(r.ax);
    return size;
}

void DosPlatform::CloseFile(FileHandle file) {
    Regs r;
    r.ax = 0x3E00;
    r.bx = file;
    DosWatched(r);
    if (r.carry) NoteIoFailure(r.ax);
}

void DosPlatform::EraseFile(const Text& name) {
    Regs r;
    r.ax = 0x4100;
    r.dx = PathZ(name);
    DosWatched(r);
    if (r.carry) NoteIoFailure(r.ax);
}

uint16_t DosPlatform::TakeIoResult() {
    const uint16_t code = ioResult_;
    ioResult_ = 0;
    return code;
}

uint16_t DosPlatform::DeviceInfo(uint16_t handle) {
    Regs r;
    r.ax = 0x4400;
    r.bx = handle;
    Dos(r);
    return r.carry ? 0 : r.dx;
}

void DosPlatform::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    if (handle == kStdOut && stdoutIsConsole_) ConsoleBreakCheck();
    Regs r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.dx = Offset(bytes);
    DosWatched(r);
}

// The environment block: NUL-terminated strings, an empty one, a word
// (the count of strings that follow, 1), then the program's full path.
Text DosPlatform::ProgramPath() {
    Text path;
    Regs r;
    r.ax = 0x3000;
    Dos(r);
    if ((r.ax & 0xFF) < 3 || kova_env_segment == 0) return path;
    const uint16_t env = kova_env_segment;
    uint16_t at = 0;
    while (PeekByte(env, at) != 0 || PeekByte(env, static_cast<uint16_t>(at + 1)) != 0) {
        if (++at == 0x8000) return path;  // no end within 32 KiB: not a block
    }
    at = static_cast<uint16_t>(at + 4);
    for (uint8_t i = 0; i < kPathMax; ++i) {
        const char c = static_cast<char>(PeekByte(env, static_cast<uint16_t>(at + i)));
        if (c == '\0') break;
        path.Append(c);
    }
    return path;
}

namespace {

// The tail's length byte counts up to the closing CR, at most 127 bytes.
size_t TailLength() {
    const uint8_t n = kova_psp_tail[0];
    return n > 127 ? 127 : n;
}

const char* TailBytes() { return reinterpret_cast<const char*>(kova_psp_tail + 1); }

}  // namespace

uint8_t DosPlatform::ParameterCount() { return CountTailParameters(TailBytes(), TailLength()); }

Text DosPlatform::ParameterText(uint8_t n) { return TailParameter(TailBytes(), TailLength(), n); }

void DosPlatform::ExitWithCode(uint8_t code) { Terminate(code); }

}  // namespace kova::dos
