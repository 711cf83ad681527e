// The help screen: a double-lined box of 72 columns in code page 437.
#include "run/help.h"

namespace kova {
namespace {

// Builds the help box one row at a time: HelpLine returns a single row as a Text, and ShowHelp
// writes the rows in order after an empty line. The words come from one of two tables chosen by
// kLinuxWording, while the borders are drawn from the line characters below. Both tables hold
// nullptr at rows 0, 3 and 12, and HelpLine relies on that layout.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBar = '\xCD', kSide = '\xBA',
               kJoinLeft = '\xCC', kJoinRight = '\xB9', kBottomLeft = '\xC8',
               kBottomRight = '\xBC';
// The columns between the two sides: 1 + 70 + 1 makes the 72 of a row.
constexpr uint8_t kInside = 70;

// Contents of the text rows; nullptr marks a horizontal border row.
const char* const kDosRows[kHelpLines] = {
    nullptr,
    " KOVA 1.2",
    " Searches default directory & displays/deletes oldest file(s) first.",
    nullptr,
    " - No parameter .. displays this help.",
    " - Param. ? ...... displays files in reverse date/time order.",
    " - Param. @ ...... prompts before deleting each oldest file(s).",
    " - Param. ! ...... deletes all file(s) with oldest time/date.",
    " - Param. #xxxx .. deletes old file(s) until \"xxxx\" bytes are freed.",
    " - Param. %xxxx .. preview for parameter \"#\", files are not deleted.",
    " - Param. $<file>. deletes old file(s) until enough space for \"file\".",
    " - Param. &<file>. preview for parameter \"$\", files are not deleted.",
    nullptr,
};

// The same on Linux, in its words (kova --help tells the rest).
const char* const kLinuxRows[kHelpLines] = {
    nullptr,
    " kova 1.3",
    " Lists or deletes the oldest files of a directory first.",
    nullptr,
    " - No parameter .. displays this help; kova --help tells more.",
    " - Param. ? ...... lists the files, oldest group first.",
    " - Param. @ ...... asks before deleting each of the oldest files.",
    " - Param. ! ...... deletes every file of the oldest group.",
    " - Param. #SIZE .. deletes old files until SIZE bytes are free.",
    " - Param. %SIZE .. preview for parameter \"#\", files are not deleted.",
    " - Param. $FILE .. deletes old files until there is room for FILE.",
    " - Param. &FILE .. preview for parameter \"$\", files are not deleted.",
    nullptr,
};

const char* const* const kRows = kLinuxWording ? kLinuxRows : kDosRows;

Text BorderRow(char left, char right) {
    Text t;
    t.Append(left);
    for (uint8_t i = 0; i < kInside; ++i) t.Append(kBar);
    return t.Append(right);
}

}  // namespace

// The border rows must be answered before kRows is read, since their entries are nullptr. n has to
// be below kHelpLines; it is not checked here.
Text HelpLine(uint8_t n) {
    if (n == 0) return BorderRow(kTopLeft, kTopRight);
    if (n == 3) return BorderRow(kJoinLeft, kJoinRight);
    if (n == kHelpLines - 1) return BorderRow(kBottomLeft, kBottomRight);
    Text t;
    // The row is padded to 71 bytes, the left side included, and the right side makes 72. " KOVA
    // 1.2" has 9 characters, so 61 blanks follow it. A text longer than 70 characters would not be
    // cut and would push the right side out of line.
    t.Append(kSide).Append(kRows[n]);
    while (t.len < kInside + 1) t.Append(' ');
    return t.Append(kSide);
}

void ShowHelp(Program& p) {
    p.os.ConsoleWriteLine("");
    for (uint8_t n = 0; n < kHelpLines; ++n) p.os.ConsoleWriteLine(HelpLine(n));
}

}  // namespace kova
