// The console services of the DOS platform (see dos_platform.h): the text
// screen through the video BIOS, keys through the enhanced keyboard BIOS,
// and the checks for a user break.
#include "platform/dos/bios.h"
#include "platform/dos/dos_platform.h"
#include "platform/dos/dos_process.h"

namespace kova::dos {
namespace {

constexpr uint8_t kColumns = 80;
constexpr uint8_t kDefaultRows = 25;
constexpr uint8_t kTextAttr = 0x07;
constexpr uint8_t kColourText = 3;
constexpr uint16_t kBiosSegment = 0x40;
constexpr uint16_t kBiosRowsLessOne = 0x84;  // 0 on CGA and MDA
constexpr uint16_t kCtrlC = 0x2E03;          // scan 2Eh, code 03h
constexpr uint8_t kGreyKeyPrefix = 0xE0;

// Bit 7 of the mode number only says the screen was not cleared.
bool IsEightyColumnText(uint8_t mode) {
    mode &= 0x7F;
    return mode == 2 || mode == 3 || mode == 7;
}

void Teletype(uint8_t page, uint8_t byte) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x0E00 | byte);
    r.bx = static_cast<uint16_t>((page << 8) | kTextAttr);
    Video(r);
}

// Ctrl-Break leaves a 0000h word at the head of the keyboard buffer, which
// DOS takes as a break in the next program that reads the keyboard: a
// break that ends the run takes it along.
void DropBreakMark() {
    Regs r;
    r.ax = 0x1100;
    Keyboard(r);
    if (r.zero || r.ax != 0) return;
    r = Regs{};
    r.ax = 0x1000;
    Keyboard(r);
}

}  // namespace

DosPlatform::DosPlatform() {
    constexpr uint16_t kConsoleOutput = 0x82;  // character device + console output
    stdoutIsConsole_ = (DeviceInfo(kStdOut) & kConsoleOutput) == kConsoleOutput;
}

void DosPlatform::BreakCheck() {
    if (kova_break_flag == 0 || breaksHeld_) return;
    DropBreakMark();
    Terminate(kBreakExitCode);
}

// A break that came before the erase is taken before it.
void DosPlatform::HoldBreaks(const Text* words) {
    breaksHeld_ = false;
    BreakCheck();
    breaksHeld_ = words != nullptr;
}

// Some DOS kernels look for Ctrl-C at every console write and some never do
// (DOSBox's): looked for here, a Ctrl-C typed during a long report ends the
// run whatever the DOS. Any other key stays where it is.
void DosPlatform::ConsoleBreakCheck() { KeyAvailable(); }

void DosPlatform::ConsoleInit() {
    Regs r;
    r.ax = 0x0F00;
    Video(r);
    if (!IsEightyColumnText(static_cast<uint8_t>(r.ax & 0xFF))) {
        r = Regs{};
        r.ax = kColourText;
        Video(r);
        r = Regs{};
        r.ax = 0x0F00;
        Video(r);
    }
    page_ = static_cast<uint8_t>(r.bx >> 8);
}

uint8_t DosPlatform::ScreenRows() {
    const uint8_t less = PeekByte(kBiosSegment, kBiosRowsLessOne);
    return less == 0 ? kDefaultRows : static_cast<uint8_t>(less + 1);
}

void DosPlatform::CursorPosition(uint8_t& column, uint8_t& row) {
    Regs r;
    r.ax = 0x0300;
    r.bx = static_cast<uint16_t>(page_ << 8);
    Video(r);
    column = static_cast<uint8_t>((r.dx & 0xFF) + 1);
    row = static_cast<uint8_t>((r.dx >> 8) + 1);
}

uint8_t DosPlatform::CursorColumn() {
    uint8_t column, row;
    CursorPosition(column, row);
    return column;
}

uint8_t DosPlatform::CursorRow() {
    uint8_t column, row;
    CursorPosition(column, row);
    return row;
}

void DosPlatform::MoveCursor(uint8_t column, uint8_t row) {
    const uint8_t rows = ScreenRows();
    if (column < 1) column = 1;
    if (column > kColumns) column = kColumns;
    if (row < 1) row = 1;
    if (row > rows) row = rows;
    Regs r;
    r.ax = 0x0200;
    r.bx = static_cast<uint16_t>(page_ << 8);
    r.dx = static_cast<uint16_t>(((row - 1) << 8) | (column - 1));
    Video(r);
}

void DosPlatform::ClearToLineEnd() {
    uint8_t column, row;
    CursorPosition(column, row);
    Regs r;
    r.ax = 0x0900 | ' ';
    r.bx = static_cast<uint16_t>((page_ << 8) | kTextAttr);
    r.cx = static_cast<uint16_t>(kColumns - column + 1);
    Video(r);
}

void DosPlatform::ClearScreen() {
    Regs r;
    r.ax = 0x0600;  // AL = 0: blank the whole window
    r.bx = static_cast<uint16_t>(kTextAttr << 8);
    r.cx = 0;
    r.dx = static_cast<uint16_t>(((ScreenRows() - 1) << 8) | (kColumns - 1));
    Video(r);
    MoveCursor(1, 1);
}

bool DosPlatform::KeyAvailable() {
    BreakCheck();
    if (pendingScan_ >= 0) return true;
    Regs r;
    r.ax = 0x1100;
    Keyboard(r);
    if (r.zero) return false;
    if (r.ax == kCtrlC) {
        r.ax = 0x1000;  // taken, so the shell does not see it either
        Keyboard(r);
        kova_break_flag = 1;
        BreakCheck();
        return false;  // held: the break waits, and no key does
    }
    return true;
}

void DosPlatform::DiscardKeys() {
    while (KeyAvailable()) ReadKeyCode();
}

// Polls rather than waits inside the BIOS, so a break is seen at once.
uint8_t DosPlatform::ReadKeyCode() {
    BreakCheck();
    if (pendingScan_ >= 0) {
        const uint8_t scan = static_cast<uint8_t>(pendingScan_);
        pendingScan_ = -1;
        return scan;
    }
    while (!KeyAvailable()) {
    }
    Regs r;
    r.ax = 0x1000;
    Keyboard(r);
    const uint8_t code = static_cast<uint8_t>(r.ax & 0xFF);
    const uint8_t scan = static_cast<uint8_t>(r.ax >> 8);
    // A grey key gives E0h with its scan code; a typed E0h character
    // (Alt and the keypad) comes with scan code 0.
    if (code == 0 || (code == kGreyKeyPrefix && scan != 0)) {
        pendingScan_ = scan;
        return 0;
    }
    return code;
}

// One byte the way the DOS console shows it: BEL is dropped, TAB becomes
// blanks up to the next column 8k+1, the rest goes to the BIOS teletype,
// which handles CR, LF and BS, wraps at the right edge and scrolls. No call
// here comes back to Put, so the stack check can bound it.
void DosPlatform::Put(uint8_t byte) {
    constexpr uint8_t kBel = 7, kTab = 9;
    if (byte == kBel) return;
    if (byte != kTab) {
        Teletype(page_, byte);
        return;
    }
    do {
        Teletype(page_, ' ');
    } while ((CursorColumn() - 1) % 8 != 0);
}

void DosPlatform::ConsoleWrite(const Text& text) {
    ConsoleBreakCheck();
    for (uint8_t i = 0; i < text.len; ++i) Put(text.Byte(i));
}

void DosPlatform::ConsoleWriteLine(const Text& text) {
    ConsoleWrite(text);
    Put('\r');
    Put('\n');
}

}  // namespace kova::dos
