// Where the terminal's cursor stands, worked out from what was written to
// it, so that no position need ever be asked of the terminal. It follows an
// xterm-like terminal: auto-wrap with the cursor held on the last column
// until the next character ("pending wrap"), CR to column 1, LF down (and
// to column 1 when the line discipline turns LF into CR LF). Rows are not
// counted from the top of the screen, which the program never learns, but
// as lines: line 0 is the row the run started on, and every LF or wrap
// moves one line down, whether the terminal scrolls or not. A line stays
// on the screen while no more than the screen's height less one lines lie
// between it and the lowest line written, and while nothing the tracker
// cannot follow (a resize, a stop, an escape in the text) came after it.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_CURSOR_TRACKER_H
#define KOVA_PLATFORM_HOST_TERMINAL_CURSOR_TRACKER_H

#include <cstdint>

namespace kova::host {

class CursorTracker {
public:
    // The terminal's size: columns 0 is taken as 80; rows 0 means the
    // terminal does not say (taken as 24 for what is still on screen). A
    // change keeps the cursor within the new width; the lines written
    // before it may have been rewrapped, so none of them is reachable.
    void SetSize(int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // Whether LF also returns to column 1 (termios ONLCR).
    void SetLineFeedReturns(bool on) { lfReturns_ = on; }

    // A character of the given width (1, or 2 for a wide one) was shown.
    void Printed(int width);
    // A control byte was written.
    void Control(uint8_t byte);
    // The screen was used by others, or the text did what the tracker
    // cannot follow: the cursor is taken to stand at column 1, and no line
    // before this one is reachable any more.
    void Lost();

    // The cursor: its column (1-based; the last one while a wrap is
    // pending), its line, and whether a wrap is pending.
    int Column() const { return column_; }
    long long Line() const { return line_; }
    bool PendingWrap() const { return pendingWrap_; }
    // The cursor stands where a line of text begins: at the start, or
    // after a line end, with nothing written since.
    bool AtLineStart() const { return lineStart_; }
    // The line on which the text since the last line end began.
    long long TextLineStart() const { return textLine_; }

    // The furthest line down written yet, and the highest one still on
    // the screen and reachable by moving up.
    long long Bottom() const { return bottom_; }
    long long TopReachable() const;
    // Counts everything written and every placing: equal counts mean the
    // cursor has not moved in between.
    long long Changes() const { return changes_; }
    // Puts the cursor at a reachable place the caller has moved it to.
    void Place(long long line, int column, bool lineStart, long long textLine);

private:
    void LineFeed();

    int columns_ = 80, rows_ = 0;
    int column_ = 1;
    long long line_ = 0;
    long long bottom_ = 0;  // the furthest line down written yet
    long long floor_ = 0;   // no line before it is reachable
    long long textLine_ = 0;
    long long changes_ = 0;
    bool pendingWrap_ = false;
    bool lineStart_ = true;
    bool lfReturns_ = true;
};

}  // namespace kova::host

#endif
