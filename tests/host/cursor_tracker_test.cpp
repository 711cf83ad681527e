// The cursor bookkeeping against what an xterm-like terminal does.
#include "platform/hosted/terminal/cursor_tracker.h"

#include <clocale>

#include "platform/hosted/terminal/output_columns.h"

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

TEST(CursorTracker, CountsLinesAndColumnsFromWhereTheRunStarted) {
    CursorTracker t;
    t.SetSize(80, 25);
    EXPECT_TRUE(t.AtLineStart());
    Show(t, "abc");
    EXPECT_EQ(t.Column(), 4);
    EXPECT_FALSE(t.AtLineStart());
    Show(t, "\r\n\r\n\r\n");
    EXPECT_EQ(t.Line(), 3);
    EXPECT_EQ(t.Column(), 1);
    EXPECT_TRUE(t.AtLineStart());
    EXPECT_EQ(t.TextLineStart(), 3);
    Show(t, "\tx");
    EXPECT_EQ(t.Column(), 10);
    Show(t, "\r");  // back to column 1, but inside the line
    EXPECT_FALSE(t.AtLineStart());
}

TEST(CursorTracker, AFullLineWrapsOnlyWithTheNextCharacter) {
    CursorTracker t;
    t.SetSize(80, 25);
    Show(t, std::string(80, 'x'));
    EXPECT_EQ(t.Line(), 0);  // held on the last column
    EXPECT_EQ(t.Column(), 80);
    EXPECT_TRUE(t.PendingWrap());
    Show(t, "\r\n");  // so CR LF after a full line moves one row, not two
    EXPECT_EQ(t.Line(), 1);
    Show(t, std::string(81, 'x'));
    EXPECT_EQ(t.Line(), 2);
    EXPECT_EQ(t.Column(), 2);
    EXPECT_EQ(t.TextLineStart(), 1);  // a wrap is no new line of text
    t.Printed(2);  // a wide character
    EXPECT_EQ(t.Column(), 4);
    Show(t, std::string(76, 'x'));  // to column 80
    // A wide character that does not fit wraps whole.
    t.Printed(2);
    EXPECT_EQ(t.Line(), 3);
    EXPECT_EQ(t.Column(), 3);
}

TEST(CursorTracker, OnlyLinesStillOnTheScreenCanBeReached) {
    CursorTracker t;
    t.SetSize(80, 10);
    Show(t, std::string(30, 'a') + "\r\n");
    EXPECT_EQ(t.TopReachable(), 0);
    for (int i = 0; i < 20; ++i) Show(t, "\r\n");
    EXPECT_EQ(t.Bottom(), 21);
    EXPECT_EQ(t.TopReachable(), 12);  // the screen holds lines 12 to 21
    t.Place(15, 40, false, 14);
    EXPECT_EQ(t.TopReachable(), 12);  // moving up scrolls nothing
    EXPECT_EQ(t.Column(), 40);
    EXPECT_EQ(t.TextLineStart(), 14);
    t.SetSize(0, 0);  // a terminal that gives no size: 80 wide, 24 rows
    EXPECT_EQ(t.Columns(), 80);
    EXPECT_EQ(t.Rows(), 0);
    EXPECT_EQ(t.TopReachable(), 15);  // a resize may have rewrapped what came before
    Show(t, "\r\n\r\n");
    t.Lost();  // a stop: the shell had the screen
    EXPECT_EQ(t.TopReachable(), 17);
    EXPECT_EQ(t.Column(), 1);
}

TEST(CursorTracker, AnEscapeInTheTextLosesEverythingBeforeIt) {
    CursorTracker t;
    t.SetSize(80, 25);
    Show(t, "ab\r\ncd");
    t.Control(0x1b);
    EXPECT_EQ(t.TopReachable(), 1);
    EXPECT_EQ(t.Column(), 1);
}

TEST(OutputColumns, Utf8CharactersTakeTheirWidthEvenWhenSplitOverWrites) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    CursorTracker t;
    t.SetSize(80, 25);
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
    EXPECT_EQ(t.Line(), 1);
    OutputColumns bytes(false);  // in a single-byte locale each byte is a column
    bytes.Feed("caf\xE9", 4, t);
    EXPECT_EQ(t.Column(), 5);
    setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kova::host
