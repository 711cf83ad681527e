// The platform interface on a real PC under DOS: file, drive and process
// services through INT 21h, the screen through the video BIOS, the keyboard
// through the enhanced keyboard BIOS. Each call's contract is the one on its
// declaration in platform/platform.h; the notes here say how DOS serves it.
#ifndef KOVA_PLATFORM_DOS_DOS_PLATFORM_H
#define KOVA_PLATFORM_DOS_DOS_PLATFORM_H

#include <cstdint>

#include "platform/platform.h"

namespace kova::dos {

class DosPlatform final : public Platform {
public:
    // Takes the break and critical-error vectors (given back by
    // ExitWithCode, the one way out) and learns what handle 1 is.
    DosPlatform();
    DosPlatform(const DosPlatform&) = delete;
    DosPlatform& operator=(const DosPlatform&) = delete;
    ~DosPlatform() = default;

    // 1Bh; an invalid drive gives 0 sectors per cluster.
    AllocationData AllocationInfo() override;
    // 36h; -1 when DOS answers FFFFh (invalid drive).
    ByteCount DriveFreeBytes() override;
    ByteCount DriveTotalBytes() override;
    // 19h and 47h; a failed 47h gives the three characters alone.
    Text CurrentDirectory() override;
    // 4Eh / 4Fh with a disk transfer area of the scan's own inside
    // entry.Scan, so scans may nest and interleave; 1Ah is asked only when
    // the area differs from the one DOS holds.
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override;
    void FindNextEntry(SearchEntry& entry) override;
    uint16_t LastDosError() override;
    // 3D02h, 4202h (then back to the start), 3Eh, 41h.
    FileHandle OpenExisting(const Text& name) override;
    ByteCount FileSizeOf(FileHandle file) override;
    void CloseFile(FileHandle file) override;
    void EraseFile(const Text& name) override;
    // While held, a break noted by the handlers or a Ctrl-C taken from the
    // keyboard buffer ends the run only at the release.
    void HoldBreaks(const Text* words) override;
    uint16_t TakeIoResult() override;
    // 4400h; a failed request answers 0.
    uint16_t DeviceInfo(uint16_t handle) override;
    // 40h; when handle 1 is the console, a pending break or a Ctrl-C at the
    // head of the keyboard buffer ends the run first.
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override;
    // From the environment block (DOS 3 and later; empty before).
    Text ProgramPath() override;
    // From the command tail in the program segment prefix.
    uint8_t ParameterCount() override;
    Text ParameterText(uint8_t n) override;
    // Gives back every vector taken, then 4Ch.
    [[noreturn]] void ExitWithCode(uint8_t code) override;

    // A mode other than 80-column text (2, 3, 7) is replaced by mode 3.
    void ConsoleInit() override;
    uint8_t CursorColumn() override;
    uint8_t CursorRow() override;
    void MoveCursor(uint8_t column, uint8_t row) override;
    void ClearToLineEnd() override;
    void ClearScreen() override;
    // 16h functions 11h / 10h; E0h in place of 0 (grey keys) counts as 0;
    // Ctrl-C (2E03h) and Ctrl-Break end the run with 255.
    bool KeyAvailable() override;
    uint8_t ReadKeyCode() override;
    void DiscardKeys() override;
    // Teletype output at the cursor, with BEL, BS and TAB as the DOS
    // console treats them; a pending break or a Ctrl-C at the head of the
    // keyboard buffer ends the run first.
    void ConsoleWrite(const Text& text) override;
    void ConsoleWriteLine(const Text& text) override;

private:
    void UseTransferArea(SearchEntry& entry);
    void BreakCheck();
    void ConsoleBreakCheck();
    void Put(uint8_t byte);
    void CursorPosition(uint8_t& column, uint8_t& row);
    uint8_t ScreenRows();
    int32_t SpaceOf(bool free);
    void NoteIoFailure(uint16_t code);
    uint16_t DosCode(uint16_t code);

    static constexpr uint16_t kStartTransferArea = 0x80;  // PSP:80h, which no entry holds

    uint16_t transferArea_ = kStartTransferArea;  // the one DOS holds
    uint16_t lastDosError_ = 0;
    uint16_t ioResult_ = 0;
    bool stdoutIsConsole_ = false;
    bool breaksHeld_ = false;
    uint8_t page_ = 0;
    int16_t pendingScan_ = -1;  // second code of an extended key, once read
};

}  // namespace kova::dos

#endif
