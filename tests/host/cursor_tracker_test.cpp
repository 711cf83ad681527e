// The cursor bookkeeping against what an xterm-like terminal does.
#include "platform/host/cursor_tracker.h"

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
