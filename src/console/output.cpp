// Report channel and page pauses (see output.h).
#include "console/output.h"


namespace kova {

bool OutputRedirected(Program& p) {
    constexpr uint16_t kConsoleDevice = 0x82;  // character device + console output
    return (p.os.DeviceInfo(kStdOut) & kConsoleDevice) != kConsoleDevice;
}

void PagePause(Program& p) {
    if (OutputRedirected(p)) return;
    if (p.os.CursorRow() != kPageRow) return;
    p.os.MoveCursor(1, kPageRow);
    p.os.ClearToLineEnd();
    p.os.ConsoleWrite("- more - ");
    while (!p.os.KeyAvailable()) {
    }
    while (p.os.KeyAvailable()) p.os.ReadKeyCode();
    p.os.ClearScreen();
}

void WriteOut(Program& p, const Text& text, bool pageCheck) {
    if (pageCheck && !p.Mode->NoPage) PagePause(p);
    p.os.WriteHandle(kStdOut, text.data, text.len);
}

void WriteLineOut(Program& p, const Text& text, bool pageCheck) {
    Text line = text;
    line.CutTo(kLongestLineBody);
    line.Append("\r\n");
    WriteOut(p, line, pageCheck);
}

}  // namespace kova
