// Where the terminal's cursor stands, worked out from what was written to
// the terminal, so that asking for the cursor position costs no round trip.
// It follows an xterm-like terminal: auto-wrap with the cursor held on the
// last column until the next character ("pending wrap"), CR to column 1,
// LF down (and to column 1 when the line discipline turns LF into CR LF),
// scrolling at the bottom row. What it cannot follow (an escape sequence in
// the text) makes the position unknown, to be asked of the terminal again.
#ifndef KOVA_PLATFORM_HOST_CURSOR_TRACKER_H
#define KOVA_PLATFORM_HOST_CURSOR_TRACKER_H

#include <cstdint>

namespace kova::host {

class CursorTracker {
public:
    // The terminal's size; at least 1 x 1. A change keeps a known position
    // within the new bounds.
    void SetSize(int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // Whether LF also returns to column 1 (termios ONLCR).
    void SetLineFeedReturns(bool on) { lfReturns_ = on; }

    // The position on the terminal, 1-based, as the terminal counts it.
    void Set(int column, int row);
    void Forget() { known_ = false; }
    bool Known() const { return known_; }
    int Column() const { return column_; }
    int Row() const { return row_; }

    // A character of the given width (1, or 2 for a wide one) was shown.
    void Printed(int width);
    // A control byte was written.
    void Control(uint8_t byte);

    // The position as the program sees it: on a terminal of fewer than 25
    // rows every row is moved down so that the bottom row reads as row 25.
    int ProgramRow() const { return row_ + RowShift(); }
    // The terminal row of a program row; a row above the top is the top.
    int TerminalRow(int programRow) const;

private:
    int RowShift() const { return rows_ < kProgramRows ? kProgramRows - rows_ : 0; }
    void LineFeed();

    static constexpr int kProgramRows = 25;
    int columns_ = 80, rows_ = 25;
    int column_ = 1, row_ = 1;
    bool known_ = false;
    bool pendingWrap_ = false;
    bool lfReturns_ = true;
};

}  // namespace kova::host

#endif
