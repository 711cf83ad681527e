// What the DOS program keeps for the whole process: the values the
// start-up stub saves from the program segment prefix, the flags the
// interrupt entries in start.S set, and the vectors taken and given back.
#ifndef KOVA_PLATFORM_DOS_DOS_PROCESS_H
#define KOVA_PLATFORM_DOS_DOS_PROCESS_H

#include <cstdint>

#include "platform/dos_rules.h"

extern "C" {
// PSP:80h: length byte, then the tail ending in CR.
extern uint8_t kova_psp_tail[128];
// PSP:2Ch: segment of the environment block.
extern uint16_t kova_env_segment;
// Set by the INT 1Bh / 23h entry: the user asked for a break.
extern volatile uint8_t kova_break_flag;
// Set by the INT 24h entry: a device error; its number in the low byte.
extern volatile uint8_t kova_critical_seen;
extern volatile uint16_t kova_critical_code;
}

namespace kova::dos {

// The process exit code after a user break: kBreakExitCode of the shared
// DOS rules.
using kova::kBreakExitCode;

// Points INT 1Bh, 23h and 24h at our entries, keeping the old vectors;
// switches the BREAK setting off and the console handles to raw mode
// (33h, 4400h / 4401h), keeping what they were.
void TakeVectors();
// Gives back the vectors, the BREAK setting, the handles' modes and the
// memory lent, and ends the process with the code (4Ch).
[[noreturn]] void Terminate(uint8_t code);

}  // namespace kova::dos

#endif
