// The screen as the portable program sees it, on a Linux terminal. The
// program was written for a PC screen of 25 rows: it pauses its report
// when the cursor stands on row 25, notes the cursor's column and row to
// come back to after a prompt, clears a prompt by moving to column 1 of
// its row and clearing to the line's end, and clears the screen after a
// pause. Here its questions are answered, and its moves made, so that the
// run behaves as a Linux pager does:
// - Row 25 is reported only where a line of text begins, once a screenful
//   (the terminal's height less one row) has been written since the run
//   began or since the last pause, wherever the cursor stood at the start.
//   So a pause never comes before the first line or inside a line, and
//   never on a terminal that does not say how tall it is or is one row
//   high. Any other place reads as a row below 25 that stands for that
//   place, not for a row of the screen.
// - Clearing the screen after a pause clears the row of the page prompt
//   and starts the next page there: nothing is cleared or scrolls away
//   unread.
// - A move to column 1 of the cursor's row goes to where the text since
//   the last line end began, however many rows it wraps over, and the
//   clear to the line's end right after it clears every one of those rows.
// - A move to the column and row last noted goes back to the very place
//   they were noted at, past column 255 and on wrapped lines too; where
//   the next character would have wrapped, to the start of the next row.
// Every move is made relative to the cursor (up, down, to a column), so
// nothing depends on the row of the screen the run started on, and the
// terminal is never asked where its cursor is.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_PROGRAM_SCREEN_H
#define KOVA_PLATFORM_HOST_TERMINAL_PROGRAM_SCREEN_H

#include <cstdint>
#include <string>

#include "platform/hosted/terminal/cursor_tracker.h"

namespace kova::host {

class ProgramScreen {
public:
    // The row the program pauses on.
    static constexpr int kPageRow = 25;

    // Everything written to the terminal goes to this tracker.
    CursorTracker& Cursor() { return cursor_; }
    const CursorTracker& Cursor() const { return cursor_; }

    // The cursor's column (at most 255) and row for the program. Column
    // notes the place, for a later move to the same column and row.
    uint8_t Column();
    uint8_t Row() const;
    // The bytes that make the program's move, clear or end of page on the
    // terminal; the cursor is updated. A place that has left the screen
    // is not moved to: the cursor stays.
    std::string MoveTo(int column, int row);
    std::string ClearToLineEnd();
    std::string EndPage();
    // Whether the text written since the page began, down to the line
    // given, still stands on the screen: false once it would push a line
    // of this page off the top, on a terminal that pages at all.
    bool PageHolds(long long line) const;
    // The screen was used by others meanwhile (a stop and continue): the
    // next page begins here, and nothing before can be reached.
    void ScreenUsed();

private:
    struct Note {
        bool taken = false;
        int column = 0, row = 0;  // as the program was told
        long long line = 0;       // the place itself
        int placeColumn = 1;
        long long textLine = 0;
    };

    int RowFor(long long line) const;
    bool Reachable(long long line) const;
    std::string Go(long long line, int column);
    std::string ToColumn(int column);
    std::string ToTextStart();

    CursorTracker cursor_;
    long long pageStart_ = 0;  // the line the page began on
    Note note_;
    bool clearText_ = false;    // the next clear takes every row of the text ...
    long long clearTo_ = 0;     // ... down to this line
    long long clearArmed_ = 0;  // the cursor's change count when that was set
};

}  // namespace kova::host

#endif
