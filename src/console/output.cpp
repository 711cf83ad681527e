// Report channel and page pauses (see output.h).
#include "console/output.h"

namespace kova {
namespace {

// The texts below stand in frames of their own, so that the page pause and
// a line being written are never on the stack together (the DOS program
// has 8 KiB of stack in all).
[[gnu::noinline]] void ShowMorePrompt(Program& p) { p.os.ConsoleWrite("- more - "); }

[[gnu::noinline]] void WriteLine(Program& p, const Text& text) {
    Text line = text;
    line.CutTo(kLongestLineBody);
    line.Append("\r\n");
    p.os.WriteHandle(kStdOut, line.data, line.len);
}

void PageCheck(Program& p, bool pageCheck) {
    if (pageCheck) PageCheck(p);
}

// Waits for a key, then takes it and every key that waits behind it, both
// codes of an extended key, and anything typed ahead; answers whether one
// of them was q or Q (not the scan code of an extended key). Every build
// ends a page pause this way; only where "q" stops the run (kPageStops)
// does the answer count.
bool TakeKeysSeeingStop(Program& p) {
    bool stop = false, extended = false;
    do {
        const uint8_t code = p.os.ReadKeyCode();
        if (!extended && UpperCaseChar(static_cast<char>(code)) == 'Q') stop = true;
        extended = !extended && code == 0;
    } while (p.os.KeyAvailable());
    return stop;
}

}  // namespace

bool OutputRedirected(Program& p) {
    constexpr uint16_t kConsoleDevice = 0x82;  // character device + console output
    return (p.os.DeviceInfo(kStdOut) & kConsoleDevice) != kConsoleDevice;
}

void PagePause(Program& p) {
    if (OutputRedirected(p)) return;
    if (p.os.CursorRow() != kPageRow) return;
    p.os.MoveCursor(1, kPageRow);
    p.os.ClearToLineEnd();
    ShowMorePrompt(p);
    if (TakeKeysSeeingStop(p) && kPageStops) p.PageStop = true;
    p.os.ClearScreen();
}

void PageCheck(Program& p) {
    if (!p.Mode->NoPage) PagePause(p);
}

void WriteOut(Program& p, const Text& text, bool pageCheck) {
    PageCheck(p, pageCheck);
    p.os.WriteHandle(kStdOut, text.data, text.len);
}

void WriteLineOut(Program& p, const Text& text, bool pageCheck) {
    PageCheck(p, pageCheck);
    WriteLine(p, text);
}

}  // namespace kova
