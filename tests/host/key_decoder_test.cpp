// The key decoder fed with the byte sequences real terminals send.
#include "platform/hosted/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::host {
namespace {

// The codes a PC would deliver (0 before each scan code).
std::string Decode(const std::string& bytes, bool timeoutAtEnd = true) {
    KeyDecoder d;
    for (char c : bytes) d.Feed(static_cast<uint8_t>(c));
    if (timeoutAtEnd) d.Timeout();
    std::string out;
    KeyEvent e;
    while (d.Take(e)) {
        char buf[32];
        switch (e.kind) {
            case KeyEventKind::Code: snprintf(buf, sizeof buf, "%02X ", e.value); break;
            case KeyEventKind::Extended: snprintf(buf, sizeof buf, "00:%02X ", e.value); break;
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
        {"Enter as LF (Ctrl-J, or a terminal left in line mode)", "\n", "0D "},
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
        {"Alt-Shift-Y", "\x1bY", "00:15 "},
        {"Alt-7", "\0337", "00:7E "},
        {"Alt-Shift-P, alone", "\x1bP", "00:19 "},
        {"Alt-Shift-X, alone", "\x1bX", "00:2D "},
        {"Alt-], alone: no PC key", "\x1b]", ""},
        {"Alt-_ and Alt-^, alone", "\x1b_", ""},
        {"Alt with a Latin-1 letter: no PC key", "\x1b\xe9", ""},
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
    // A sequence cut short by the timeout gives nothing, and its late rest
    // is still part of it, not stray letters.
    EXPECT_EQ(Decode("\x1b[1"), "");
    d.Feed(0x1b);
    d.Feed('[');
    EXPECT_FALSE(d.Pending());  // nothing to time out: the sequence waits for its end
    d.Timeout();
    for (char c : std::string("M Y*n")) d.Feed(static_cast<uint8_t>(c));
    ASSERT_TRUE(d.Take(e));
    EXPECT_EQ(e.value, 'n');
    EXPECT_FALSE(d.Take(e));
}

// The codes of bytes fed in two parts, with a timeout between them: what a
// slow line or a split read would give.
std::string DecodeSplit(const std::string& bytes, size_t at) {
    KeyDecoder d;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == at) d.Timeout();
        d.Feed(static_cast<uint8_t>(bytes[i]));
    }
    d.Timeout();
    std::string out;
    KeyEvent e;
    while (d.Take(e)) out += e.kind == KeyEventKind::Code ? std::string(1, static_cast<char>(e.value)) : "#";
    return out;
}

// Nothing a terminal sends on its own is a key: mouse reports, string
// controls, answers. Each case ends with a "y" typed after it, which must
// come through alone, however the bytes are split.
TEST(KeyDecoder, MouseReportsStringControlsAndAnswersAreConsumedWholeAndDropped) {
    const std::vector<Case> cases = {
        {"X10 click at column 57 (Y)", "\x1b[M Y*", ""},
        {"X10 release", "\x1b[M#!!", ""},
        {"X10 with a DEL coordinate", "\x1b[M \x7f!", ""},
        {"X10 UTF-8 coordinates", "\x1b[M \xc3\x88!", ""},
        {"X10 UTF-8 form, all three wide", "\x1b[M\xc2\xa0\xc3\x88\xc3\x89", ""},
        {"X10 coordinate past 161", "\x1b[M \xe0!", ""},
        {"SGR press", "\x1b[<0;57;10M", ""},
        {"SGR release", "\x1b[<0;57;10m", ""},
        {"SGR wheel", "\x1b[<65;1;1M", ""},
        {"urxvt", "\x1b[32;57;10M", ""},
        {"highlight tracking", "\x1b[tYY", ""},
        {"highlight tracking area", "\x1b[TYYYYYY", ""},
        {"OSC ended by BEL", "\x1b]2;PWNED y\x07", ""},
        {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\", ""},
        {"OSC holding CR and LF", "\x1b]0;a\r\ny\x07", ""},
        {"DCS", "\x1bP1$r0;1;2m\x1b\\", ""},
        {"APC", "\x1b_Gi=1;OK\x1b\\", ""},
        {"PM", "\x1b^privacy y\x1b\\", ""},
        {"SOS", "\x1bXyyy\x1b\\", ""},
        {"string cancelled by CAN", "\x1b]0;yy\x18", ""},
        {"device attributes", "\x1b[?64;1;2;6c", ""},
        {"secondary attributes", "\x1b[>41;354;0c", ""},
        {"mode report", "\x1b[?2004;2$y", ""},
        {"window size", "\x1b[8;25;80t", ""},
        {"focus in and out", "\x1b[I\x1b[O", ""},
        {"character set selection", "\x1b(B", ""},
        {"bracketed paste", "\x1b[200~yes, yes\x1b[201~", ""},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes + "y";
        EXPECT_EQ(DecodeSplit(bytes, bytes.size()), "y") << c.what;
        // A timeout right after an Esc, or an Esc and a string opener, takes
        // them for keys, and one inside a string control ends the string:
        // those are the things time may decide. Anywhere else nothing of the
        // sequence is a key.
        const bool string = c.bytes[1] == ']' || c.bytes[1] == 'P' || c.bytes[1] == '_' || c.bytes[1] == '^' ||
                            c.bytes[1] == 'X';
        for (size_t at = 1; at < bytes.size(); ++at) {
            const bool opener = bytes[at - 1] == '\x1b' && bytes[at] != '\\';
            if (!opener && !(string && at < c.bytes.size())) {
                EXPECT_EQ(DecodeSplit(bytes, at), "y") << c.what << " split at " << at;
            }
        }
    }
}

// A stray opener (Alt-Shift-P, Alt-]) is the Alt key when nothing follows
// at once, and a string that has begun ends when it pauses: the prompt is
// never deaf to the keys typed next.
TEST(KeyDecoder, AStringOpenerAloneIsAnAltKeyAndAPausedStringEnds) {
    EXPECT_EQ(DecodeSplit("\x1b]y", 2), "y");
    EXPECT_EQ(DecodeSplit("\x1bPyn", 2), "#yn");     // Alt-P (0, 19h), then y and n
    EXPECT_EQ(DecodeSplit("\x1b]0;tiyy", 6), "yy");  // the string "0;ti" paused
    EXPECT_EQ(DecodeSplit("\x1bPyy\x1b", 99), "");
    EXPECT_EQ(DecodeSplit("\x1bPyy\x1bn", 5), "n");  // an Esc that paused inside it ends it too
    EXPECT_EQ(DecodeSplit("\x1bPyy\x1b\x1b", 99), "\x1b");
    // While the opener or the string waits, a timeout has something to
    // decide; a drain of the keys waits only for the opener.
    KeyDecoder d;
    d.Feed(0x1b);
    d.Feed(']');
    EXPECT_TRUE(d.Pending());
    EXPECT_TRUE(d.EscPending());
    d.Feed('0');
    EXPECT_TRUE(d.Pending());
    EXPECT_FALSE(d.EscPending());
    d.Feed(0x07);
    EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, AnEscInsideAStringEndsIt) {
    // An Esc that starts a new sequence ends the string and is that sequence.
    EXPECT_EQ(Decode("\x1b]0;t\x1b[A"), "00:48 ");
    // A paste that never ends is ended by the Esc key.
    EXPECT_EQ(DecodeSplit("\x1b[200~yy\x1b", 99) + DecodeSplit("y", 9), "\x1by");
    // A control byte inside a mouse report is typed, not a coordinate.
    EXPECT_EQ(Decode("\x1b[M \r"), "0D ");
}

TEST(KeyDecoder, AnswersOfTheTerminalAreNeverKeys) {
    EXPECT_EQ(Decode("\x1b[?24;7R"), "");      // a position, private form
    EXPECT_EQ(Decode("\x1b[?3;1;1R"), "");     // ... with a page number
    EXPECT_EQ(Decode("\x1b[0n"), "");          // a status
    EXPECT_EQ(Decode("\x1b[1;2R"), "00:56 ");  // the plain form is Shift-F3
    EXPECT_EQ(Decode("y\x1b[?5;9Rn"), "79 6E ");
}

// The C library's letter class follows the locale: in Latin-1, 0xE9 is a
// letter, and taken for one it would index the scan codes far out of
// bounds. The decoder must not care which locale is in force.
TEST(KeyDecoder, AltWithAByteOfALatin1LetterIsNoKeyInALatin1Locale) {
    hosttest::TempDir dir;
    const std::string made = "localedef -i en_US -f ISO-8859-1 " + dir.path() + "/en_US.ISO-8859-1 2>/dev/null";
    if (std::system(made.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
    setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "en_US.ISO-8859-1"), nullptr);
    ASSERT_TRUE(std::isalpha(0xE9));
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string bytes = std::string("\x1b") + static_cast<char>(b);
        EXPECT_EQ(Decode(bytes), "") << b;
        EXPECT_EQ(Decode(bytes + "y"), "79 ") << b;
    }
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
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
