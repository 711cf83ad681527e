// Cursor position bookkeeping (see cursor_tracker.h).
#include "platform/host/cursor_tracker.h"

#include <algorithm>

namespace kova::host {

// Replays written output on a 1-based cursor position. Printed and Control share pendingWrap_,
// which marks a full line whose wrap waits for the next character. Control drops known_ on a byte
// it cannot follow, and only Set restores it; the position stays within a size of at least 1 x 1.
void CursorTracker::SetSize(int columns, int rows) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    column_ = std::min(column_, columns_);
    row_ = std::min(row_, rows_);
    pendingWrap_ = false;
}

void CursorTracker::Set(int column, int row) {
    column_ = std::clamp(column, 1, columns_);
    row_ = std::clamp(row, 1, rows_);
    pendingWrap_ = false;
    known_ = true;
}

// With 24 rows the shift is 1: program row 25 gives 24, and row 1 gives 0, raised to 1.
int CursorTracker::TerminalRow(int programRow) const {
    return std::clamp(programRow - RowShift(), 1, rows_);
}

void CursorTracker::LineFeed() {
    if (row_ < rows_) ++row_;  // at the bottom the screen scrolls instead
}

void CursorTracker::Printed(int width) {
    if (width <= 0) return;
    // In 80 columns a wide character at column 80 would end at 81, so it wraps first and leaves
    // column 3.
    if (pendingWrap_ || column_ + width - 1 > columns_) {
        if (pendingWrap_ || column_ > 1) {
            column_ = 1;
            LineFeed();
        }
        pendingWrap_ = false;
    }
    column_ += width;
    if (column_ > columns_) {
        column_ = columns_;
        pendingWrap_ = true;
    }
}

void CursorTracker::Control(uint8_t byte) {
    switch (byte) {
        case '\r':
            column_ = 1;
            pendingWrap_ = false;
            break;
        case '\n':
            LineFeed();
            if (lfReturns_) column_ = 1;
            pendingWrap_ = false;
            break;
        case '\b':
            if (pendingWrap_) known_ = false;  // terminals differ here
            else if (column_ > 1) --column_;
            break;
        case '\t':
            pendingWrap_ = false;
            // Column 9 goes to 17; column 80 would reach 81 and stays at 80.
            column_ = std::min(((column_ - 1) / 8 + 1) * 8 + 1, columns_);
            break;
        case 0x07:  // bell
        case 0x00:
            break;
        default:
            known_ = false;  // an escape or other control: no telling where it leads
            break;
    }
}

}  // namespace kova::host
