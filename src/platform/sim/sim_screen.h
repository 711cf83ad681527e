// The simulated text screen: 80 columns, 25 to 60 rows, a cursor, wrap at
// the right edge and scrolling at the bottom, as the DOS console behaves.
#ifndef KOVA_PLATFORM_SIM_SIM_SCREEN_H
#define KOVA_PLATFORM_SIM_SIM_SCREEN_H

#include <cstdint>
#include <string>
#include <vector>

namespace kova::sim {

class Screen {
public:
    static constexpr int kColumns = 80;

    Screen(int rows, int column, int row);

    // One byte at the cursor: CR, LF, BS, TAB and BEL act; every other byte
    // is shown as its code page 437 glyph.
    void Put(uint8_t byte);
    void MoveTo(int column, int row);  // clamped to the screen
    void ClearToLineEnd();
    void Clear();

    int column() const { return column_; }
    int row() const { return row_; }
    int rows() const { return rows_; }
    // Row r (1-based) in UTF-8, trailing blanks removed.
    std::string RowText(int r) const;

private:
    void Advance();
    void LineFeed();

    int rows_;
    int column_, row_;
    std::vector<uint8_t> cells_;
};

}  // namespace kova::sim

#endif
