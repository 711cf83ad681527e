// The platform on Linux: the DOS services over real directories
// (host_files.h) and the console services on the real terminal
// (host_terminal.h), with the process's own name, arguments and exit.
#ifndef KOVA_PLATFORM_HOST_HOST_PLATFORM_H
#define KOVA_PLATFORM_HOST_HOST_PLATFORM_H

#include <string>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/host/host_terminal.h"
#include "platform/platform.h"

namespace kova::host {

class HostPlatform final : public Platform {
public:
    // argv as main received it. Opens the current directory and the
    // terminal; the locale must already be set (setlocale).
    HostPlatform(int argc, char** argv);
    HostPlatform(const HostPlatform&) = delete;
    HostPlatform& operator=(const HostPlatform&) = delete;
    ~HostPlatform() = default;

    // DOS services.
    AllocationData AllocationInfo() override { return files_.AllocationInfo(); }
    ByteCount DriveFreeBytes() override { return files_.DriveFreeBytes(); }
    ByteCount DriveTotalBytes() override { return files_.DriveTotalBytes(); }
    // A current directory that cannot be listed ends the run here, before
    // the summary, with status 13 and the cause on standard error.
    Text CurrentDirectory() override {
        if (!files_.CurrentDirectoryListed()) ExitWithCode(kExitDirectoryUnlisted);
        return files_.CurrentDirectory();
    }
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override {
        files_.FindFirstEntry(pattern, mask, entry);
    }
    void FindNextEntry(SearchEntry& entry) override { files_.FindNextEntry(entry); }
    uint16_t LastDosError() override { return files_.LastDosError(); }
    uint16_t GetAttributes(const Text& name) override { return files_.GetAttributes(name); }
    void SetAttributes(const Text& name, uint16_t attr) override { files_.SetAttributes(name, attr); }
    FileHandle OpenExisting(const Text& name) override { return files_.OpenExisting(name); }
    ByteCount FileSizeOf(FileHandle file) override { return files_.FileSizeOf(file); }
    void CloseFile(FileHandle file) override { files_.CloseFile(file); }
    void EraseFile(const Text& name) override { files_.EraseFile(name); }
    uint16_t TakeIoResult() override { return files_.TakeIoResult(); }
    // 80D3h (the console) when standard output is the controlling
    // terminal, 0 (a file) for anything else.
    uint16_t DeviceInfo(uint16_t handle) override;
    // Standard output gets the bytes as they are; a closed pipe or a full
    // disk goes unnoticed.
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override;
    Text ProgramPath() override;
    uint8_t ParameterCount() override;
    Text ParameterText(uint8_t n) override;
    [[noreturn]] void ExitWithCode(uint8_t code) override;

    // Console services.
    void ConsoleInit() override {}
    uint8_t CursorColumn() override { return terminal_.Column(); }
    uint8_t CursorRow() override { return terminal_.Row(); }
    void MoveCursor(uint8_t column, uint8_t row) override { terminal_.MoveTo(column, row); }
    void ClearToLineEnd() override { terminal_.ClearToLineEnd(); }
    void ClearScreen() override { terminal_.ClearScreen(); }
    bool KeyAvailable() override { return terminal_.KeyAvailable(); }
    uint8_t ReadKeyCode() override { return terminal_.ReadKeyCode(); }
    void DiscardKeys() override { terminal_.DiscardKeys(); }
    void ConsoleWrite(const Text& text) override { terminal_.Write(text.data, text.len); }
    void ConsoleWriteLine(const Text& text) override;

private:
    HostTerminal terminal_;
    HostFiles files_;
    std::string programPath_;
    std::vector<std::string> params_;
};

}  // namespace kova::host

#endif
