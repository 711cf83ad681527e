// The key decoder fed with the byte sequences real terminals send.
#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova::host {
namespace {

// The codes a PC would deliver (0 before each scan code), with position and
// status answers shown as "P<row>,<col>" and "OK".
std::string Decode(const std::string& bytes, bool timeoutAtEnd = true, bool plain = false) {
    KeyDecoder d;
    d.ExpectPlainPosition(plain);
    for (char c : bytes) d.Feed(static_cast<uint8_t>(c));
    if (timeoutAtEnd) d.Timeout();
    std::string out;
    KeyEvent e;
    while (d.Take(e)) {
        char buf[32];
        switch (e.kind) {
            case KeyEventKind::Code: snprintf(buf, sizeof buf, "%02X ", e.value); break;
            case KeyEventKind::Extended: snprintf(buf, sizeof buf, "00:%02X ", e.value); break;
            case KeyEventKind::Position: snprintf(buf, sizeof buf, "P%d,%d ", e.row, e.column); break;
            case KeyEventKind::StatusOk: snprintf(buf, sizeof buf, "OK "); break;
            case KeyEventKind::Break: snprintf(buf, sizeof buf, "BREAK "); break;
        }
        out += buf;
    }
    return out;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string codes;
};

TEST(KeyDecoder, TurnsTerminalSequencesIntoPcKeyCodes) {
    const std::vector<Case> cases = {
        {"letter", "y", "79 "},
        {"Enter", "\r", "0D "},
        {"Backspace (DEL)", "\x7f", "08 "},
        {"F1 as SS3", "\x1bOP", "00:3B "},
        {"F4 as SS3", "\x1bOS", "00:3E "},
        {"F1 as CSI 11~", "\x1b[11~", "00:3B "},
        {"F1 on the Linux console", "\x1b[[A", "00:3B "},
        {"F5", "\x1b[15~", "00:3F "},
        {"F10", "\x1b[21~", "00:44 "},
        {"F11", "\x1b[23~", "00:85 "},
        {"F12", "\x1b[24~", "00:86 "},
        {"Shift-F1", "\x1b[1;2P", "00:54 "},
        {"Ctrl-F5", "\x1b[15;5~", "00:62 "},
        {"Alt-F12", "\x1b[24;3~", "00:8C "},
        {"Up", "\x1b[A", "00:48 "},
        {"Down in application mode", "\x1bOB", "00:50 "},
        {"Left", "\x1b[D", "00:4B "},
        {"Right", "\x1b[C", "00:4D "},
        {"Home as CSI H", "\x1b[H", "00:47 "},
        {"Home as CSI 1~", "\x1b[1~", "00:47 "},
        {"End as CSI 4~", "\x1b[4~", "00:4F "},
        {"End as SS3 F", "\x1bOF", "00:4F "},
        {"Insert", "\x1b[2~", "00:52 "},
        {"Delete", "\x1b[3~", "00:53 "},
        {"PgUp", "\x1b[5~", "00:49 "},
        {"PgDn", "\x1b[6~", "00:51 "},
        {"Ctrl-Left", "\x1b[1;5D", "00:73 "},
        {"Alt-Up", "\x1b[1;3A", "00:98 "},
        {"Shift-Tab", "\x1b[Z", "00:0F "},
        {"Alt-y", "\x1by", "00:15 "},
        {"keypad Enter", "\x1bOM", "0D "},
        {"two keys in one read", "\x1bOPn", "00:3B 6E "},
        {"Esc Esc", "\x1b\x1b", "1B 1B "},
        {"Esc then Enter typed at once", "\x1b\r", "1B 0D "},
        {"unknown sequence dropped", "\x1b[99~x", "78 "},
        {"focus report dropped", "\x1b[Ix", "78 "},
        {"over-long parameters dropped", "\x1b[" + std::string(100, '1') + "~x", "78 "},
        {"Ctrl-C", "\x03", "BREAK "},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, LoneEscIsAKeyOnlyAfterTheTimeout) {
    KeyDecoder d;
    d.Feed(0x1b);
    KeyEvent e;
    EXPECT_TRUE(d.Pending());
    EXPECT_FALSE(d.Take(e));  // could still be the start of F1
    d.Timeout();
    ASSERT_TRUE(d.Take(e));
    EXPECT_EQ(e.kind, KeyEventKind::Code);
    EXPECT_EQ(e.value, 0x1b);
    EXPECT_FALSE(d.Pending());
    // A sequence cut short by the timeout gives nothing, not stray letters.
    EXPECT_EQ(Decode("\x1b[1"), "");
}

TEST(KeyDecoder, PositionAnswersAreNeverKeys) {
    // The private form is a position whatever else is going on.
    EXPECT_EQ(Decode("\x1b[?24;7R"), "P24,7 ");
    EXPECT_EQ(Decode("\x1b[?3;1;1R"), "P3,1 ");  // with a page number
    EXPECT_EQ(Decode("\x1b[0n"), "OK ");
    // The plain form is Shift-F3 unless a plain answer is awaited.
    EXPECT_EQ(Decode("\x1b[1;2R"), "00:56 ");
    EXPECT_EQ(Decode("\x1b[1;2R", true, true), "P1,2 ");
    // Keys typed around an answer are kept in order.
    EXPECT_EQ(Decode("y\x1b[?5;9Rn"), "79 P5,9 6E ");
}

TEST(KeyDecoder, ScanCodeTablesFollowThePc) {
    EXPECT_EQ(FunctionKeyScan(1, Modifier::None), 0x3B);
    EXPECT_EQ(FunctionKeyScan(10, Modifier::Alt), 0x71);
    EXPECT_EQ(FunctionKeyScan(12, Modifier::Ctrl), 0x8A);
    EXPECT_EQ(FunctionKeyScan(13, Modifier::None), 0);
    EXPECT_EQ(CursorKeyScan(CursorKey::Delete, Modifier::Shift), 0x53);
    EXPECT_EQ(CursorKeyScan(CursorKey::PageUp, Modifier::Ctrl), 0x84);
}

}  // namespace
}  // namespace kova::host
