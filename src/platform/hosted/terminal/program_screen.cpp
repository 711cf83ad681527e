// The program's screen on a Linux terminal (see program_screen.h).
#include "platform/hosted/terminal/program_screen.h"

#include <algorithm>

namespace kova::host {
namespace {

constexpr int kRowsTold = 24;  // the rows other than the page row

std::string Csi(long long n, char final) { return "\x1b[" + std::to_string(n) + final; }

}  // namespace

int ProgramScreen::RowFor(long long line) const {
    const long long n = (line - pageStart_) % kRowsTold;
    return static_cast<int>(1 + (n < 0 ? n + kRowsTold : n));
}

uint8_t ProgramScreen::Row() const {
    const int rows = cursor_.Rows();
    if (rows >= 2 && cursor_.AtLineStart() && cursor_.Line() - pageStart_ >= rows - 1) return kPageRow;
    return static_cast<uint8_t>(RowFor(cursor_.Line()));
}

uint8_t ProgramScreen::Column() {
    const bool wraps = cursor_.PendingWrap();
    note_.taken = true;
    note_.column = wraps ? 1 : std::min(cursor_.Column(), 255);
    note_.row = RowFor(cursor_.Line());
    note_.line = cursor_.Line() + (wraps ? 1 : 0);
    note_.placeColumn = wraps ? 1 : cursor_.Column();
    note_.textLine = cursor_.TextLineStart();
    return static_cast<uint8_t>(note_.column);
}

bool ProgramScreen::Reachable(long long line) const {
    return line >= cursor_.TopReachable() && line <= cursor_.Bottom();
}

// CR first: it also ends a pending wrap, which terminals keep differently
// across vertical moves.
std::string ProgramScreen::Go(long long line, int column) {
    std::string out = "\r";
    const long long down = line - cursor_.Line();
    if (down < 0) out += Csi(-down, 'A');
    if (down > 0) out += Csi(down, 'B');
    if (column > 1) out += Csi(column - 1, 'C');
    return out;
}

std::string ProgramScreen::ToColumn(int column) {
    column = std::clamp(column, 1, cursor_.Columns());
    if (cursor_.Column() == column && !cursor_.PendingWrap()) return {};
    std::string out = Go(cursor_.Line(), column);
    cursor_.Place(cursor_.Line(), column, false, cursor_.TextLineStart());
    return out;
}

std::string ProgramScreen::ToTextStart() {
    const long long last = cursor_.Line();
    const long long first = std::max(cursor_.TextLineStart(), cursor_.TopReachable());
    std::string out = Go(first, 1);
    cursor_.Place(first, 1, first == cursor_.TextLineStart(), cursor_.TextLineStart());
    clearText_ = true;
    clearTo_ = last;
    clearArmed_ = cursor_.Changes();
    return out;
}

// The program moves to column 1 of the row it was just told (to clear a
// prompt), back to the place it noted, or to column 1 of row 25 at a
// pause, where the cursor already stands at a line's start.
std::string ProgramScreen::MoveTo(int column, int row) {
    clearText_ = false;
    if (row == kPageRow) return ToColumn(column);
    if (column == 1 && row == RowFor(cursor_.Line())) return ToTextStart();
    if (note_.taken && column == note_.column && row == note_.row) {
        if (!Reachable(note_.line)) return {};
        std::string out = Go(note_.line, note_.placeColumn);
        cursor_.Place(note_.line, note_.placeColumn, false, note_.textLine);
        return out;
    }
    return column == 1 ? ToTextStart() : ToColumn(column);
}

std::string ProgramScreen::ClearToLineEnd() {
    std::string out = "\x1b[K";
    if (clearText_ && clearArmed_ == cursor_.Changes()) {
        const long long below = clearTo_ - cursor_.Line();
        for (long long i = 0; i < below; ++i) out += "\x1b[B\x1b[2K";
        if (below > 0) out += Csi(below, 'A');
    }
    clearText_ = false;
    return out;
}

std::string ProgramScreen::EndPage() {
    clearText_ = false;
    pageStart_ = cursor_.Line();
    cursor_.Place(cursor_.Line(), 1, true, cursor_.Line());
    return "\r\x1b[K";
}

bool ProgramScreen::PageHolds(long long line) const {
    const int rows = cursor_.Rows();
    return rows < 2 || line - pageStart_ <= rows - 1;
}

void ProgramScreen::ScreenUsed() {
    cursor_.Lost();
    pageStart_ = cursor_.Line();
}

}  // namespace kova::host
