// The fault-injecting platform (see fault_platform.h). A failed call never
// reaches the platform below: a failed erase erases nothing, a failed close
// keeps its handle. The wrapper keeps the two error channels itself, so a
// failure it made up reads exactly like one from below.
#include "platform/fault/fault_platform.h"

#include "platform/dos_rules.h"

#include <cstdlib>
#include <utility>

namespace kova::fault {
namespace {

// Wraps another platform and makes the calls chosen by the fault plan fail. A service call first
// passes Step, which counts it against the call limit; if it can fail, Fails then decides its
// fate. Made-up codes are held here until LastDosError or TakeIoResult reads them, and Forwarded
// lets a real call's outcome take over. Console and key faults end the process through Broken
// instead.
constexpr uint8_t kRootTextLength = 3;  // "C:\"

}  // namespace

FaultPlatform::FaultPlatform(Platform& inner, Fault fault) : ForwardingPlatform(inner), fault_(fault) {}

void FaultPlatform::SetCallLimit(uint64_t limit, std::function<void()> onLimit) {
    stepLimit_ = limit;
    onLimit_ = std::move(onLimit);
}

// ---- bookkeeping -------------------------------------------------------

void FaultPlatform::Step() {
    // With a limit of 100, calls 1 to 100 pass and call 101 runs onLimit_.
    if (++steps_ <= stepLimit_) return;
    if (onLimit_) onLimit_();
    std::abort();  // onLimit must not return
}

bool FaultPlatform::Fails(Op op) {
    // Counts every call of this operation, planned or not, while counted_ below runs over all
    // planned operations together.
    const uint64_t call = ++calls_[static_cast<size_t>(op)];
    if (!Contains(fault_.ops, op)) return false;
    ++counted_;
    // With Open and Erase planned and nth 2, an open followed by an erase fails the erase, logged
    // as erase call 1. A third call passes unless the fault is persistent.
    const bool fails = counted_ == fault_.nth || (fault_.persistent && counted_ > fault_.nth);
    if (fails) injections_.push_back(Injection{op, call, TakesCode(op) ? fault_.code : uint16_t{0}});
    return fails;
}

// The code stays in force, however often it is read, until a find is forwarded.
void FaultPlatform::FailFind(uint16_t code) { dosError_ = code; }

void FaultPlatform::FailIo(uint16_t code) {
    Inner().TakeIoResult();  // an older failure below is no longer the latest
    ioResult_ = code;
}

void FaultPlatform::Forwarded(Op op) {
    // Relies on FindFirst and FindNext being the first two values of Op.
    if (op <= Op::FindNext) {
        dosError_.reset();  // the platform below has set its own code
        return;
    }
    // A success leaves ioResult_ alone, so an earlier failure not yet taken survives it.
    if (const uint16_t r = Inner().TakeIoResult(); r != kDosOk) ioResult_ = r;
}

// Callers go straight on to the inner call after this, so it must not return.
void FaultPlatform::Broken() { EndProcess(Inner(), kBreakExitCode); }

// ---- DOS services ------------------------------------------------------

ByteCount FaultPlatform::DriveFreeBytes() {
    Step();
    // Free and total queries share one counter: one of each makes two DriveSpace calls.
    if (Fails(Op::DriveSpace)) return -1;
    return Inner().DriveFreeBytes();
}

ByteCount FaultPlatform::DriveTotalBytes() {
    Step();
    if (Fails(Op::DriveSpace)) return -1;
    return Inner().DriveTotalBytes();
}

Text FaultPlatform::CurrentDirectory() {
    Step();
    // Asked even when the call is to fail, since the failed answer keeps the real drive: "D:\WORK"
    // is cut to "D:\".
    Text t = Inner().CurrentDirectory();
    if (Fails(Op::CurrentDir)) t.CutTo(kRootTextLength);
    return t;
}

void FaultPlatform::FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) {
    Step();
    if (Fails(Op::FindFirst)) return FailFind(fault_.code);
    Inner().FindFirstEntry(pattern, mask, entry);
    Forwarded(Op::FindFirst);
}

void FaultPlatform::FindNextEntry(SearchEntry& entry) {
    Step();
    if (Fails(Op::FindNext)) return FailFind(fault_.code);
    Inner().FindNextEntry(entry);
    Forwarded(Op::FindNext);
}

uint16_t FaultPlatform::LastDosError() {
    Step();
    const uint16_t below = Inner().LastDosError();
    return dosError_ ? *dosError_ : below;
}

FileHandle FaultPlatform::OpenExisting(const Text& name) {
    Step();
    if (Fails(Op::Open)) {
        FailIo(fault_.code);
        return kNoFile;
    }
    const FileHandle file = Inner().OpenExisting(name);
    Forwarded(Op::Open);
    return file;
}

ByteCount FaultPlatform::FileSizeOf(FileHandle file) {
    Step();
    if (Fails(Op::Size)) {
        FailIo(fault_.code);
        return 0;
    }
    const ByteCount size = Inner().FileSizeOf(file);
    Forwarded(Op::Size);
    return size;
}

void FaultPlatform::CloseFile(FileHandle file) {
    Step();
    if (Fails(Op::Close)) return FailIo(fault_.code);
    Inner().CloseFile(file);
    Forwarded(Op::Close);
}

void FaultPlatform::EraseFile(const Text& name) {
    Step();
    if (Fails(Op::Erase)) return FailIo(fault_.code);
    Inner().EraseFile(name);
    Forwarded(Op::Erase);
}

uint16_t FaultPlatform::TakeIoResult() {
    Step();
    // A failure still waiting below replaces the held code; the exchange then clears it, so a
    // second take in a row answers kDosOk.
    if (const uint16_t r = Inner().TakeIoResult(); r != kDosOk) ioResult_ = r;
    return std::exchange(ioResult_, uint16_t{kDosOk});
}

uint16_t FaultPlatform::DeviceInfo(uint16_t handle) {
    Step();
    if (Fails(Op::DeviceInfo)) return 0;
    return Inner().DeviceInfo(handle);
}

void FaultPlatform::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    Step();
    if (Fails(Op::Console)) Broken();
    Inner().WriteHandle(handle, bytes, count);
}

// Neither counted nor failable, so an exit works even once the call limit is used up.
void FaultPlatform::ExitWithCode(uint8_t code) { EndProcess(Inner(), code); }

// ---- console services --------------------------------------------------

bool FaultPlatform::KeyAvailable() {
    Step();
    if (Fails(Op::KeySource)) Broken();
    return Inner().KeyAvailable();
}

uint8_t FaultPlatform::ReadKeyCode() {
    Step();
    if (Fails(Op::KeySource)) Broken();
    return Inner().ReadKeyCode();
}

void FaultPlatform::DiscardKeys() {
    Step();
    if (Fails(Op::KeySource)) Broken();
    Inner().DiscardKeys();
}

void FaultPlatform::ConsoleWrite(const Text& text) {
    Step();
    if (Fails(Op::Console)) Broken();
    Inner().ConsoleWrite(text);
}

void FaultPlatform::ConsoleWriteLine(const Text& text) {
    Step();
    if (Fails(Op::Console)) Broken();
    Inner().ConsoleWriteLine(text);
}

}  // namespace kova::fault
