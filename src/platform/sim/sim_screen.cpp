// The simulated text screen (see sim_screen.h).
#include "platform/sim/sim_screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace kova::sim {

// Keeps a text screen as one row-major array of code page 437 bytes with a 1-based cursor. Put
// stores a glyph and steps the cursor through Advance, which wraps at the right edge into
// LineFeed, where the scrolling is done. MoveTo clamps the cursor, since Put computes its cell
// index from it without a check.
Screen::Screen(int rows, int column, int row)
    : rows_(rows), column_(column), row_(row), cells_(static_cast<size_t>(rows * kColumns), ' ') {}

void Screen::LineFeed() {
    if (row_ < rows_) {
        ++row_;
        return;
    }
    // On the last row the cursor stays put and the rows move up by one, so the top row is lost.
    std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kColumns, cells_.end(), ' ');
}

void Screen::Advance() {
    if (++column_ > kColumns) {
        column_ = 1;
        LineFeed();
    }
}

void Screen::Put(uint8_t byte) {
    switch (byte) {
        case 7: return;  // BEL writes nothing
        case 8:
            if (column_ > 1) --column_;
            return;
        case 9:
            // Writes at least one blank: from column 1 the cursor goes to 9, and from 80 it wraps
            // to 1, which also ends the loop.
            do {
                Put(' ');
            } while ((column_ - 1) % 8 != 0);
            return;
        case 10: LineFeed(); return;
        case 13: column_ = 1; return;
        default:
            cells_[static_cast<size_t>((row_ - 1) * kColumns + (column_ - 1))] = byte;
            Advance();
    }
}

void Screen::MoveTo(int column, int row) {
    column_ = std::clamp(column, 1, kColumns);
    row_ = std::clamp(row, 1, rows_);
}

void Screen::ClearToLineEnd() {
    const auto start = cells_.begin() + (row_ - 1) * kColumns;
    std::fill(start + (column_ - 1), start + kColumns, ' ');
}

void Screen::Clear() {
    std::fill(cells_.begin(), cells_.end(), ' ');
    column_ = 1;
    row_ = 1;
}

std::string Screen::RowText(int r) const {
    const auto start = cells_.begin() + (r - 1) * kColumns;
    auto end = start + kColumns;
    while (end != start && (*(end - 1) == ' ' || *(end - 1) == 0)) --end;
    std::string out;
    char buf[4];
    for (auto it = start; it != end; ++it) out.append(buf, static_cast<size_t>(EncodeUtf8(Cp437ToUnicode(*it), buf)));
    return out;
}

}  // namespace kova::sim
