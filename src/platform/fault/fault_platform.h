// A platform that sits over another one (the simulated PC, the host) and
// forwards every call to it, except that it makes the calls a Fault names
// fail, each in the form the platform interface documents for a failure of
// that call. Only the calls that can fail are written out here; the rest
// are forwarded by ForwardingPlatform, each counted as a step. It counts the calls of every failable operation, so a clean
// first run can tell how many calls there are to fail.
#ifndef KOVA_PLATFORM_FAULT_FAULT_PLATFORM_H
#define KOVA_PLATFORM_FAULT_FAULT_PLATFORM_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/fault/fault_plan.h"
#include "platform/forwarding_platform.h"

namespace kova::fault {

// One call that was made to fail.
struct Injection {
    Op op;
    uint64_t call;  // 1-based count among the calls of that operation
    uint16_t code;  // the DOS code given, 0 where the operation takes none
};

class FaultPlatform final : public ForwardingPlatform {
public:
    explicit FaultPlatform(Platform& inner, Fault fault = {});
    ~FaultPlatform() = default;

    // Calls of the operation so far, failed ones included.
    uint64_t Calls(Op op) const { return calls_[static_cast<size_t>(op)]; }
    // Every call that was made to fail, in order.
    const std::vector<Injection>& Injections() const { return injections_; }
    // Bounds the calls of any kind made through this wrapper: the call past
    // the limit runs onLimit, which must not return (a hang under test; a
    // failed call never reaches the platform below, which cannot count it).
    void SetCallLimit(uint64_t limit, std::function<void()> onLimit);

    // DOS services.
    ByteCount DriveFreeBytes() override;
    ByteCount DriveTotalBytes() override;
    Text CurrentDirectory() override;
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override;
    void FindNextEntry(SearchEntry& entry) override;
    uint16_t LastDosError() override;
    FileHandle OpenExisting(const Text& name) override;
    ByteCount FileSizeOf(FileHandle file) override;
    void CloseFile(FileHandle file) override;
    void EraseFile(const Text& name) override;
    uint16_t TakeIoResult() override;
    uint16_t DeviceInfo(uint16_t handle) override;
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override;
    [[noreturn]] void ExitWithCode(uint8_t code) override;

    // Console services.
    bool KeyAvailable() override;
    uint8_t ReadKeyCode() override;
    void DiscardKeys() override;
    void ConsoleWrite(const Text& text) override;
    void ConsoleWriteLine(const Text& text) override;

private:
    void Step();                  // counts any call; enforces the bound
    bool Fails(Op op);            // counts a failable call; true when it is to fail
    void FailFind(uint16_t code);  // a find failure
    void FailIo(uint16_t code);    // an open, size, close or erase failure
    void Forwarded(Op op);        // after a forwarded call of that operation
    [[noreturn]] void Broken();   // the console or the key source failed

    void Before() override { Step(); }

    Fault fault_;
    std::array<uint64_t, kOpCount> calls_{};
    uint64_t counted_ = 0;  // calls of the operations in fault_.ops
    std::vector<Injection> injections_;
    std::optional<uint16_t> dosError_;  // set by an injected find/attribute failure
    uint16_t ioResult_ = 0;             // the wrapper keeps the open/size/close/erase result
    uint64_t steps_ = 0;
    uint64_t stepLimit_ = UINT64_MAX;
    std::function<void()> onLimit_;
};

}  // namespace kova::fault

#endif
