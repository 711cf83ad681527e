// The help screen, written straight to the console.
#ifndef KOVA_RUN_HELP_H
#define KOVA_RUN_HELP_H

#include <cstdint>

#include "base/program.h"

namespace kova {

constexpr uint8_t kHelpLines = 13;

// Line n (0 to 12) of the box: 72 code page 437 bytes.
Text HelpLine(uint8_t n);
// An empty line, then the 13 lines of the box, each with CR LF.
void ShowHelp(Program& p);

}  // namespace kova

#endif
