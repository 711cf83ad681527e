// Cursor position bookkeeping (see cursor_tracker.h).
#include "platform/hosted/terminal/cursor_tracker.h"

#include <algorithm>

namespace kova::host {
namespace {

constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;  // a terminal that does not say how tall it is

}  // namespace

void CursorTracker::SetSize(int columns, int rows) {
    ++changes_;
    columns_ = columns > 0 ? columns : kDefaultColumns;
    rows_ = std::max(rows, 0);
    column_ = std::min(column_, columns_);
    pendingWrap_ = false;
    floor_ = line_;
}

void CursorTracker::LineFeed() {
    ++line_;
    bottom_ = std::max(bottom_, line_);
}

void CursorTracker::Printed(int width) {
    if (width <= 0) return;
    ++changes_;
    lineStart_ = false;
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
    ++changes_;
    switch (byte) {
        case '\r':
            column_ = 1;
            pendingWrap_ = false;
            break;
        case '\n':
            LineFeed();
            if (lfReturns_) column_ = 1;
            pendingWrap_ = false;
            lineStart_ = column_ == 1;
            textLine_ = line_;
            break;
        case '\t':
            pendingWrap_ = false;
            lineStart_ = false;
            column_ = std::min(((column_ - 1) / 8 + 1) * 8 + 1, columns_);
            break;
        case 0x07:  // bell
        case 0x00:
            break;
        default:
            Lost();  // an escape, a backspace over a wrap: terminals differ
            break;
    }
}

void CursorTracker::Lost() {
    ++changes_;
    column_ = 1;
    pendingWrap_ = false;
    floor_ = line_;
}

long long CursorTracker::TopReachable() const {
    const int rows = rows_ > 0 ? rows_ : kDefaultRows;
    return std::max(floor_, bottom_ - (rows - 1));
}

void CursorTracker::Place(long long line, int column, bool lineStart, long long textLine) {
    ++changes_;
    line_ = line;
    column_ = std::clamp(column, 1, columns_);
    pendingWrap_ = false;
    lineStart_ = lineStart;
    textLine_ = textLine;
}

}  // namespace kova::host
