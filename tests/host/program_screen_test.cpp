// The program's view of a Linux terminal: the core's page checks, notes
// and prompt clearing replayed against a small model of an xterm-like
// screen (auto-wrap, scrolling, relative moves, erase), so that each test
// checks what the user would see, from any starting row and at any width.
#include "platform/hosted/terminal/program_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova::host {
namespace {

// What an xterm-like terminal does with the bytes the host writes.
class Screen {
public:
    Screen(int columns, int rows, int startRow) : columns_(columns), rows_(rows), row_(startRow) {
        for (int r = 0; r < rows; ++r) grid_.push_back(r < startRow ? "earlier " + std::to_string(r) : "");
    }
    void Feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\x1b') {
                i = Sequence(bytes, i + 2);  // always ESC [ here
            } else if (c == '\r') {
                column_ = 0;
                pending_ = false;
            } else if (c == '\n') {
                LineFeed();
            } else {
                Print(c);
            }
        }
    }
    // The rows, without the blanks at their ends.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (std::string r : grid_) {
            while (!r.empty() && r.back() == ' ') r.pop_back();
            out.push_back(r);
        }
        return out;
    }
    std::string Row(int r) const { return Rows()[static_cast<size_t>(r)]; }
    int CursorRow() const { return row_; }

private:
    void LineFeed() {
        pending_ = false;
        if (row_ < rows_ - 1) {
            ++row_;
            return;
        }
        grid_.erase(grid_.begin());
        grid_.emplace_back();
    }
    void Print(char c) {
        if (pending_) {
            column_ = 0;
            LineFeed();
        }
        std::string& line = grid_[static_cast<size_t>(row_)];
        if (line.size() <= static_cast<size_t>(column_)) line.resize(static_cast<size_t>(column_) + 1, ' ');
        line[static_cast<size_t>(column_)] = c;
        if (column_ == columns_ - 1)
            pending_ = true;
        else
            ++column_;
    }
    size_t Sequence(const std::string& b, size_t i) {
        int n = 0;
        bool any = false;
        for (; b[i] >= '0' && b[i] <= '9'; ++i) {
            n = n * 10 + (b[i] - '0');
            any = true;
        }
        if (!any) n = b[i] == 'K' ? 0 : 1;
        std::string& line = grid_[static_cast<size_t>(row_)];
        switch (b[i]) {
            case 'A': row_ = std::max(0, row_ - n); break;
            case 'B': row_ = std::min(rows_ - 1, row_ + n); break;
            case 'C': column_ = std::min(columns_ - 1, column_ + n); break;
            case 'K':
                if (n == 2)
                    line.clear();
                else if (line.size() > static_cast<size_t>(column_))
                    line.resize(static_cast<size_t>(column_));
                break;
            default: ADD_FAILURE() << "unexpected final " << b[i];
        }
        pending_ = false;
        return i;
    }

    int columns_, rows_;
    int row_, column_ = 0;
    bool pending_ = false;
    std::vector<std::string> grid_;
};

// The core's side, as its console, page and prompt code call the platform;
// every byte goes to both the model screen and the host's tracker.
class CoreRun {
public:
    CoreRun(int columns, int rows, int startRow) : screen_(columns, rows, startRow) {
        view_.Cursor().SetSize(columns, rows);
    }
    void Write(const std::string& text) {
        for (char c : text) {
            const uint8_t b = static_cast<uint8_t>(c);
            if (b < 0x20)
                view_.Cursor().Control(b);
            else
                view_.Cursor().Printed(1);
        }
        screen_.Feed(text);
    }
    void Do(const std::string& bytes) { screen_.Feed(bytes); }
    // A write with the page check: the pause comes first on row 25.
    void Checked(const std::string& text) {
        if (view_.Row() == ProgramScreen::kPageRow) {
            Do(view_.MoveTo(1, ProgramScreen::kPageRow));
            Do(view_.ClearToLineEnd());
            Write("- more - ");
            ++pauses;
            pageShown.push_back(screen_.Rows());
            Do(view_.EndPage());
        }
        Write(text);
    }
    void Line(const std::string& text) {
        Checked(text);
        Write("\r\n");
    }
    // A listing line and its "@" prompt, answered: the prompt goes and the
    // result follows on the listing line.
    void Asked(const std::string& listing, const std::string& prompt, const std::string& result) {
        Checked(listing);
        const int column = view_.Column();
        const int row = view_.Row();
        const int noted = row == ProgramScreen::kPageRow ? ProgramScreen::kPageRow - 1 : row;
        Checked("");
        Write("\r\n");
        Write(prompt);
        promptShown.push_back(screen_.Rows());
        Do(view_.MoveTo(1, view_.Row()));
        Do(view_.ClearToLineEnd());
        Do(view_.MoveTo(column, noted));
        Checked(result);
        Write("\r\n");
    }
    const Screen& screen() const { return screen_; }
    ProgramScreen& view() { return view_; }

    int pauses = 0;
    std::vector<std::vector<std::string>> pageShown, promptShown;

private:
    Screen screen_;
    ProgramScreen view_;
};

std::string Numbered(int n) { return "line " + std::to_string(n); }

TEST(ProgramScreen, ARunStartedOnTheBottomRowPausesOnlyAfterAScreenful) {
    CoreRun run(80, 24, 23);  // the cursor on the bottom row of a used screen
    for (int n = 1; n <= 23; ++n) run.Line(Numbered(n));
    EXPECT_EQ(run.pauses, 0);
    run.Checked("");  // the next line's first write
    ASSERT_EQ(run.pauses, 1);
    // The page: 23 lines from the top, the prompt on the bottom row.
    const std::vector<std::string>& page = run.pageShown[0];
    EXPECT_EQ(page[0], "line 1");
    EXPECT_EQ(page[22], "line 23");
    EXPECT_EQ(page[23], "- more -");
    // The next page goes on in place of the prompt: nothing is cleared.
    run.Write("line 24\r\n");
    EXPECT_EQ(run.screen().Row(22), "line 24");
    EXPECT_EQ(run.screen().Row(21), "line 23");
    for (int n = 25; n <= 46; ++n) run.Line(Numbered(n));
    run.Checked("");
    ASSERT_EQ(run.pauses, 2);
    EXPECT_EQ(run.pageShown[1][0], "line 24");
    EXPECT_EQ(run.pageShown[1][22], "line 46");
}

TEST(ProgramScreen, PausesComeOnlyAtTheStartOfALine) {
    CoreRun run(20, 5, 0);
    run.Line("one");
    run.Line("two");
    run.Checked("three");
    run.Checked(std::string(60, 'x'));  // the line wraps past the page's end
    EXPECT_EQ(run.pauses, 0);
    run.Write("\r\n");
    run.Checked("four");
    EXPECT_EQ(run.pauses, 1);
}

TEST(ProgramScreen, NoPauseWhereTheTerminalGivesNoHeightOrIsOneRowHigh) {
    for (const int rows : {0, 1}) {
        CoreRun run(80, rows == 0 ? 24 : 1, 0);
        run.view().Cursor().SetSize(80, rows);
        for (int n = 0; n < 100; ++n) run.Line(Numbered(n));
        EXPECT_EQ(run.pauses, 0) << rows;
    }
    CoreRun two(80, 2, 0);  // a page of one line
    for (int n = 0; n < 5; ++n) two.Line(Numbered(n));
    EXPECT_EQ(two.pauses, 4);
}

// The prompt for a 250-character name wraps over four rows of 80: the
// answer clears all of them, and the result words follow the listing
// line, which wraps over four rows itself; from the top of the screen and
// from its bottom row, where every line end scrolls.
TEST(ProgramScreen, AWrappedPromptIsClearedWholeAndTheResultFollowsTheWrappedListingLine) {
    const std::string name(250, 'n');
    const std::string listing = " - " + name + " 4096 4096 (1990-1-1) [0:0:0]";
    const std::string prompt = ">>> Delete file \"" + name + "\" [Y/N/Esc]? ";
    for (const int startRow : {0, 23}) {
        CoreRun run(80, 24, startRow);
        run.Line("before");
        run.Asked(listing, prompt, " - deleted (4096).");
        run.Line("after");
        const std::vector<std::string> rows = run.screen().Rows();
        const int last = run.screen().CursorRow();
        // listing (4 rows), "after", then the cursor's empty row.
        ASSERT_GE(last, 6) << startRow;
        EXPECT_EQ(rows[static_cast<size_t>(last - 6)], "before") << startRow;
        std::string shown;
        for (int r = last - 5; r <= last - 2; ++r) shown += rows[static_cast<size_t>(r)];
        EXPECT_EQ(shown, listing + " - deleted (4096).") << startRow;
        EXPECT_EQ(rows[static_cast<size_t>(last - 1)], "after") << startRow;
        for (size_t r = static_cast<size_t>(last); r < rows.size(); ++r)
            EXPECT_EQ(rows[r], "") << startRow << " row " << r;
        // The prompt was there before the answer.
        std::string before;
        for (const std::string& r : run.promptShown[0]) before += r;
        EXPECT_NE(before.find(prompt.substr(0, prompt.size() - 1)), std::string::npos) << startRow;
    }
}

TEST(ProgramScreen, TheResultFindsTheListingLineAtAnyWidthAndAtTheRightEdge) {
    struct Case {
        const char* what;
        int columns;
        size_t listing;
    };
    const std::vector<Case> cases = {
        {"past column 255", 300, 270},
        {"a line that ends at the right edge", 80, 80},
        {"two full rows", 40, 80},
        {"a narrow terminal", 12, 50},
    };
    for (const Case& c : cases) {
        CoreRun run(c.columns, 24, 10);
        const std::string listing(c.listing, 'x');
        run.Asked(listing, ">>> Delete file \"" + std::string(c.listing / 2, 'p') + "\" [Y/N/Esc]? ",
                  " - NOT deleted.");
        const std::vector<std::string> rows = run.screen().Rows();
        std::string shown;
        for (int r = 10; r < run.screen().CursorRow(); ++r) shown += rows[static_cast<size_t>(r)];
        EXPECT_EQ(shown, listing + " - NOT deleted.") << c.what;
        for (size_t r = static_cast<size_t>(run.screen().CursorRow()); r < rows.size(); ++r)
            EXPECT_EQ(rows[r], "") << c.what << " row " << r;
    }
}

// "?": the continue prompt is cleared and the next group's lines take its
// place, also when the prompt wraps.
TEST(ProgramScreen, TheContinuePromptIsReplacedByWhatFollows) {
    CoreRun run(20, 24, 0);
    run.Line("group one");
    run.Checked(">>> Press return to continue preview : ");
    run.Do(run.view().MoveTo(1, run.view().Row()));
    run.Do(run.view().ClearToLineEnd());
    run.Line("group two");
    const std::vector<std::string> rows = run.screen().Rows();
    EXPECT_EQ(rows[0], "group one");
    EXPECT_EQ(rows[1], "group two");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "");
}

// After a stop the shell has used the screen: nothing before can be
// found, so a prompt is cleared on the cursor's row alone and the result
// stays there.
TEST(ProgramScreen, AfterAStopNothingWrittenBeforeIsMovedTo) {
    CoreRun run(80, 24, 0);
    run.Checked(" - a 4096 4096 (1990-1-1) [0:0:0]");
    const int column = run.view().Column();
    const int row = run.view().Row();
    run.Write("\r\n>>> Delete file \"a\" [Y/N/Esc]? ");
    run.view().ScreenUsed();
    run.Do("\r\n$ fg\r\n");  // the shell's lines, unknown to the tracker
    EXPECT_EQ(run.view().MoveTo(1, run.view().Row()), "\r");
    EXPECT_EQ(run.view().ClearToLineEnd(), "\x1b[K");
    EXPECT_EQ(run.view().MoveTo(column, row), "");
}

}  // namespace
}  // namespace kova::host
