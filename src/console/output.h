// The report channel: every report byte goes to standard output through
// WriteOut, one DOS write per call; when standard output is the console a
// page check before a write stops the report with "- more - " on row 25.
#ifndef KOVA_CONSOLE_OUTPUT_H
#define KOVA_CONSOLE_OUTPUT_H

#include "platform/text.h"
#include "base/program.h"

namespace kova {

// Page row, and the longest line body that fits one text with CR LF (253
// bytes on DOS).
constexpr uint8_t kPageRow = 25;
constexpr TextLength kLongestLineBody = kTextCapacity - 2;

// True unless standard output is the console (bits 80h and 02h of the
// device information both set).
bool OutputRedirected(Program& p);
// On the console with the cursor on row 25: prompt, wait for a key, throw
// away every waiting key, clear the screen. Where the build lets "q" stop
// the run (kPageStops), a q or Q among those keys sets p.PageStop.
void PagePause(Program& p);
// The page check a write makes: the pause, outside the no-page modes.
void PageCheck(Program& p);
// The text as it is, in one write to standard output; with the page check
// (outside the no-page modes) a page pause may come first.
void WriteOut(Program& p, const Text& text, bool pageCheck);
// The text cut to the longest line body, with CR LF added.
void WriteLineOut(Program& p, const Text& text, bool pageCheck);

}  // namespace kova

#endif
