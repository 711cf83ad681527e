// The simulated PC: the platform interface over a Machine (sim_drive.h).
// The program's end is an exception that unwinds to the runner: SimExit for
// an exit code, SimWaiting when the program waits for a key that the
// scenario does not give, SimStepLimit when a run makes more platform calls
// than its bound (a hang under test).
#ifndef KOVA_PLATFORM_SIM_SIM_PC_H
#define KOVA_PLATFORM_SIM_SIM_PC_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_drive.h"
#include "platform/sim/sim_screen.h"

namespace kova::sim {

struct SimExit {
    uint8_t code;
};
struct SimWaiting {};
struct SimStepLimit {};

class SimPc final : public Platform {
public:
    explicit SimPc(Machine machine);
    SimPc(const SimPc&) = delete;
    SimPc& operator=(const SimPc&) = delete;
    ~SimPc() = default;

    // What the run left behind.
    const Machine& machine() const { return m_; }
    const Screen& screen() const { return screen_; }
    const std::string& stdoutBytes() const { return stdout_; }
    int pauses() const { return pauses_; }
    uint64_t calls() const { return calls_; }
    // The most platform calls a run may make before SimStepLimit.
    void SetCallLimit(uint64_t limit) { callLimit_ = limit; }

    // DOS services.
    AllocationData AllocationInfo() override;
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
    // A break held from the erase until its words are written.
    void HoldBreaks(const Text* words) override;
    uint16_t TakeIoResult() override;
    uint16_t DeviceInfo(uint16_t handle) override;
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override;
    Text ProgramPath() override;
    uint8_t ParameterCount() override;
    Text ParameterText(uint8_t n) override;
    [[noreturn]] void ExitWithCode(uint8_t code) override;

    // Console services.
    void ConsoleInit() override;
    uint8_t CursorColumn() override;
    uint8_t CursorRow() override;
    void MoveCursor(uint8_t column, uint8_t row) override;
    void ClearToLineEnd() override;
    void ClearScreen() override;
    bool KeyAvailable() override;
    uint8_t ReadKeyCode() override;
    void DiscardKeys() override;
    void ConsoleWrite(const Text& text) override;
    void ConsoleWriteLine(const Text& text) override;

private:
    // What an open for the access test and an erase refuse.
    static constexpr uint8_t kCannotWrite = kAttrReadOnly | kAttrDirectory | kAttrVolume;

    struct Scan {
        size_t dir;
        std::string pattern;
        uint8_t mask;
        uint64_t lastSerial;
        size_t lastIndex;
    };
    struct OpenFile {
        int32_t size;
        uint16_t sizeFault;   // the entry's faults, taken at open
        uint16_t closeFault;
    };
    struct Located {
        uint16_t error = 0;  // 0, or why the path leads nowhere
        size_t dir = 0;
        std::string leaf;
    };

    void Step();                    // counts a call; enforces the bound
    void ConsoleOp();               // any console call but a key question
    void BreakCheck();              // ends the run on a pending break
    void Arrive();                  // the next later key enters the buffer
    void PushKey(const Key& key);
    void ShowBytes(const char* bytes, size_t n);
    uint32_t BytesPerCluster16() const;
    int32_t SpaceOf(uint32_t clusters) const;

    Located Locate(const std::string& path) const;
    Entry* FindEntry(const Text& name, uint16_t& error, size_t* dirOut = nullptr);
    bool NextMatch(Scan& scan, SearchEntry& entry);
    void FillEntry(const Entry& e, SearchEntry& out) const;

    // Upper-case name -> index, per directory; rebuilt after an erase.
    struct NameIndex {
        bool stale = true;
        std::unordered_map<std::string, size_t> byName;
    };
    const NameIndex& IndexOf(size_t dir);

    Machine m_;
    std::vector<NameIndex> index_;
    Screen screen_;
    std::string stdout_;
    std::deque<uint8_t> buffer_;
    size_t nextKey_ = 0;
    bool breakPending_ = false;
    bool breaksHeld_ = false;
    int emptyQuestions_ = 0;
    int pauses_ = 0;
    uint16_t lastDosError_ = 0;
    uint16_t ioResult_ = 0;
    std::vector<Scan> scans_;
    std::map<FileHandle, OpenFile> files_;
    FileHandle nextHandle_ = 5;
    uint64_t nextSerial_ = 1;
    uint64_t calls_ = 0;
    uint64_t callLimit_ = 50'000'000;
};

}  // namespace kova::sim

#endif
