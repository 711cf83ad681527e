// A platform that hands every call to another one. A wrapper over a
// platform (the fault injector, a test's recorder) derives from it and
// overrides only the calls it changes; Before() runs ahead of every call
// forwarded here, for a wrapper that counts or bounds calls.
#ifndef KOVA_PLATFORM_FORWARDING_PLATFORM_H
#define KOVA_PLATFORM_FORWARDING_PLATFORM_H

#include "platform/platform.h"

namespace kova {

// Each override first calls the virtual Before() and then the same operation on the wrapped
// platform, passing arguments and results through unchanged. Because the hook is virtual, a
// derived class's version also runs for the calls it does not override. An override in a derived
// class replaces the whole body here, hook included, so it has to do its own counting and reach
// the wrapped platform through Inner(). The only state held here is the reference to that
// platform.
class ForwardingPlatform : public Platform {
public:
    // The wrapped platform is borrowed, not owned, so it must outlive this object.
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}
    ForwardingPlatform(const ForwardingPlatform&) = delete;
    ForwardingPlatform& operator=(const ForwardingPlatform&) = delete;

    // DOS services.
    AllocationData AllocationInfo() override { return Before(), inner_.AllocationInfo(); }
    // The comma operator finishes Before() first and returns the right operand; if the hook throws
    // or never returns, the wrapped platform is not reached.
    ByteCount DriveFreeBytes() override { return Before(), inner_.DriveFreeBytes(); }
    ByteCount DriveTotalBytes() override { return Before(), inner_.DriveTotalBytes(); }
    Text CurrentDirectory() override { return Before(), inner_.CurrentDirectory(); }
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override {
        Before();
        inner_.FindFirstEntry(pattern, mask, entry);
    }
    void FindNextEntry(SearchEntry& entry) override {
        Before();
        // The entry carries the scan's place between steps (the host file services keep a scan id
        // and position in it), so it must come back to the platform that filled it.
        inner_.FindNextEntry(entry);
    }
    // A wrapper that fails a find itself must override this too, or the caller reads the wrapped
    // platform's code from an earlier call.
    uint16_t LastDosError() override { return Before(), inner_.LastDosError(); }
    FileHandle OpenExisting(const Text& name) override { return Before(), inner_.OpenExisting(name); }
    ByteCount FileSizeOf(FileHandle file) override { return Before(), inner_.FileSizeOf(file); }
    void CloseFile(FileHandle file) override {
        Before();
        inner_.CloseFile(file);
    }
    void EraseFile(const Text& name) override {
        Before();
        inner_.EraseFile(name);
    }
    void HoldBreaks(const Text* words) override {
        Before();
        inner_.HoldBreaks(words);
    }
    // Taking the result can also reset it, as the host file services do, so a hook that took it
    // would lose the error for the caller.
    uint16_t TakeIoResult() override { return Before(), inner_.TakeIoResult(); }
    uint16_t DeviceInfo(uint16_t handle) override { return Before(), inner_.DeviceInfo(handle); }
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override {
        Before();
        inner_.WriteHandle(handle, bytes, count);
    }
    Text ProgramPath() override { return Before(), inner_.ProgramPath(); }
    uint8_t ParameterCount() override { return Before(), inner_.ParameterCount(); }
    Text ParameterText(uint8_t n) override { return Before(), inner_.ParameterText(n); }
    [[noreturn]] void ExitWithCode(uint8_t code) override {
        Before();
        // Control must not come back here: returning from a [[noreturn]] function is undefined
        // behaviour.
        EndProcess(inner_, code);
    }

    // Console services.
    void ConsoleInit() override {
        Before();
        inner_.ConsoleInit();
    }
    uint8_t CursorColumn() override { return Before(), inner_.CursorColumn(); }
    uint8_t CursorRow() override { return Before(), inner_.CursorRow(); }
    void MoveCursor(uint8_t column, uint8_t row) override {
        Before();
        inner_.MoveCursor(column, row);
    }
    void ClearToLineEnd() override {
        Before();
        inner_.ClearToLineEnd();
    }
    void ClearScreen() override {
        Before();
        inner_.ClearScreen();
    }
    bool KeyAvailable() override { return Before(), inner_.KeyAvailable(); }
    uint8_t ReadKeyCode() override { return Before(), inner_.ReadKeyCode(); }
    void DiscardKeys() override {
        Before();
        inner_.DiscardKeys();
    }
    void ConsoleWrite(const Text& text) override {
        Before();
        inner_.ConsoleWrite(text);
    }
    void ConsoleWriteLine(const Text& text) override {
        Before();
        inner_.ConsoleWriteLine(text);
    }

protected:
    ~ForwardingPlatform() = default;
    // Calls made through this reference bypass Before().
    Platform& Inner() { return inner_; }
    // Runs ahead of every call this class forwards.
    virtual void Before() {}

private:
    Platform& inner_;
};

}  // namespace kova

#endif
