// A simulated PC that also notes every attribute request, so that a test can
// see which files were written and with what word, even where a write
// changes nothing.
#ifndef KOVA_TESTS_UNIT_RECORDING_PC_H
#define KOVA_TESTS_UNIT_RECORDING_PC_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace kova::test {

class RecordingPc final : public Platform {
public:
    explicit RecordingPc(sim::Machine m) : pc_(std::move(m)) {}

    struct Request {
        std::string name;
        uint16_t attr;  // the word written; 0 for a read
        bool operator==(const Request&) const = default;
    };
    const std::vector<Request>& writes() const { return writes_; }
    const std::vector<std::string>& reads() const { return reads_; }
    const sim::SimPc& pc() const { return pc_; }
    // The attribute byte an entry of the current directory holds now.
    uint8_t AttrOf(const std::string& name) const {
        for (const sim::Entry& e : pc_.machine().drive.dirs.at(0).entries)
            if (e.name == name) return e.attr;
        ADD_FAILURE() << "no entry " << name;
        return 0xFF;
    }

    uint16_t GetAttributes(const Text& name) override {
        reads_.emplace_back(name.data, name.len);
        return pc_.GetAttributes(name);
    }
    void SetAttributes(const Text& name, uint16_t attr) override {
        writes_.push_back({std::string(name.data, name.len), attr});
        pc_.SetAttributes(name, attr);
    }

    AllocationData AllocationInfo() override { return pc_.AllocationInfo(); }
    ByteCount DriveFreeBytes() override { return pc_.DriveFreeBytes(); }
    ByteCount DriveTotalBytes() override { return pc_.DriveTotalBytes(); }
    Text CurrentDirectory() override { return pc_.CurrentDirectory(); }
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override {
        pc_.FindFirstEntry(pattern, mask, entry);
    }
    void FindNextEntry(SearchEntry& entry) override { pc_.FindNextEntry(entry); }
    uint16_t LastDosError() override { return pc_.LastDosError(); }
    FileHandle OpenExisting(const Text& name) override { return pc_.OpenExisting(name); }
    ByteCount FileSizeOf(FileHandle file) override { return pc_.FileSizeOf(file); }
    void CloseFile(FileHandle file) override { pc_.CloseFile(file); }
    void EraseFile(const Text& name) override { pc_.EraseFile(name); }
    uint16_t TakeIoResult() override { return pc_.TakeIoResult(); }
    uint16_t DeviceInfo(uint16_t handle) override { return pc_.DeviceInfo(handle); }
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override {
        pc_.WriteHandle(handle, bytes, count);
    }
    Text ProgramPath() override { return pc_.ProgramPath(); }
    uint8_t ParameterCount() override { return pc_.ParameterCount(); }
    Text ParameterText(uint8_t n) override { return pc_.ParameterText(n); }
    [[noreturn]] void ExitWithCode(uint8_t code) override { pc_.ExitWithCode(code); }
    void ConsoleInit() override { pc_.ConsoleInit(); }
    uint8_t CursorColumn() override { return pc_.CursorColumn(); }
    uint8_t CursorRow() override { return pc_.CursorRow(); }
    void MoveCursor(uint8_t column, uint8_t row) override { pc_.MoveCursor(column, row); }
    void ClearToLineEnd() override { pc_.ClearToLineEnd(); }
    void ClearScreen() override { pc_.ClearScreen(); }
    bool KeyAvailable() override { return pc_.KeyAvailable(); }
    uint8_t ReadKeyCode() override { return pc_.ReadKeyCode(); }
    void DiscardKeys() override { pc_.DiscardKeys(); }
    void ConsoleWrite(const Text& text) override { pc_.ConsoleWrite(text); }
    void ConsoleWriteLine(const Text& text) override { pc_.ConsoleWriteLine(text); }

private:
    sim::SimPc pc_;
    std::vector<Request> writes_;
    std::vector<std::string> reads_;
};

}  // namespace kova::test

#endif
