// The cursor bookkeeping against what an xterm-like terminal does.
#include "platform/host/cursor_tracker.h"

#include <clocale>

#include "platform/host/output_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::host {
namespace {

void Show(CursorTracker& t, const std::string& text) {
    for (char c : text) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b < 0x20)
            t.Control(b);
        else
            t.Printed(1);
    }
}

TEST(CursorTracker, FollowsTextLineEndsAndScrolling) {
    CursorTracker t;
    t.SetSize(80, 25);
    t.Set(1, 23);
    Show(t, "abc");
    EXPECT_EQ(t.Column(), 4);
    Show(t, "\r\n\r\n\r\n");  // the third line end scrolls
    EXPECT_EQ(t.Row(), 25);
    EXPECT_EQ(t.Column(), 1);
    Show(t, "\tx");
    EXPECT_EQ(t.Column(), 10);
}

TEST(CursorTracker, AFullLineWrapsOnlyWithTheNextCharacter) {
    CursorTracker t;
    t.SetSize(80, 25);
    t.Set(1, 5);
    Show(t, std::string(80, 'x'));
    EXPECT_EQ(t.Row(), 5);  // held on the last column
    EXPECT_EQ(t.Column(), 80);
    Show(t, "\r\n");  // so CR LF after a full line moves one row, not two
    EXPECT_EQ(t.Row(), 6);
    Show(t, std::string(81, 'x'));
    EXPECT_EQ(t.Row(), 7);
    EXPECT_EQ(t.Column(), 2);
    t.Printed(2);  // a wide character
    EXPECT_EQ(t.Column(), 4);
}

TEST(CursorTracker, AnEscapeInTheTextMakesThePositionUnknown) {
    CursorTracker t;
    t.Set(1, 1);
    EXPECT_TRUE(t.Known());
    t.Control(0x1b);
    EXPECT_FALSE(t.Known());
}

TEST(CursorTracker, ShortTerminalsReadAsIfTheirBottomRowWereRow25) {
    CursorTracker t;
    t.SetSize(80, 24);
    t.Set(1, 24);
    EXPECT_EQ(t.ProgramRow(), 25);
    t.Set(1, 1);
    EXPECT_EQ(t.ProgramRow(), 2);
    EXPECT_EQ(t.TerminalRow(25), 24);
    EXPECT_EQ(t.TerminalRow(1), 1);  // above the top reads as the top
    t.SetSize(80, 10);
    t.Set(1, 10);
    EXPECT_EQ(t.ProgramRow(), 25);
    EXPECT_EQ(t.TerminalRow(3), 1);
    // A taller terminal is not shifted: the pause comes at row 25.
    t.SetSize(80, 50);
    t.Set(1, 25);
    EXPECT_EQ(t.ProgramRow(), 25);
    EXPECT_EQ(t.TerminalRow(30), 30);
}

}  // namespace
}  // namespace kova::host

namespace kova::host {
namespace {

TEST(OutputColumns, Utf8CharactersTakeTheirWidthEvenWhenSplitOverWrites) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    CursorTracker t;
    t.SetSize(80, 25);
    t.Set(1, 1);
    OutputColumns out(true);
    out.Feed("caf\xC3", 4, t);  // "café", its last character split
    out.Feed("\xA9", 1, t);
    EXPECT_EQ(t.Column(), 5);
    out.Feed("\xE6\x97\xA5", 3, t);  // a wide character
    EXPECT_EQ(t.Column(), 7);
    out.Feed("\xFF", 1, t);  // a stray byte shows as one replacement
    EXPECT_EQ(t.Column(), 8);
    out.Feed("\r\n", 2, t);
    EXPECT_EQ(t.Column(), 1);
    EXPECT_EQ(t.Row(), 2);
    OutputColumns bytes(false);  // in a single-byte locale each byte is a column
    bytes.Feed("caf\xE9", 4, t);
    EXPECT_EQ(t.Column(), 5);
    setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kova::host
