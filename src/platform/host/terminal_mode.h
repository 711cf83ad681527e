// The terminal's mode for the run: saved once, raw while keys are read,
// and restored on every way out — a normal exit, Ctrl-C, a hang-up, every
// signal whose default ends the process (termination, quit, alarms, user
// and real-time signals, resource limits, abort and faults), and a stop
// (Ctrl-Z), after which raw mode comes back on SIGCONT. Ctrl-C and a
// hang-up are the user break: the process ends at once with exit code
// 255; after any other such signal the process ends as that signal would
// have ended it. A signal the process inherited as ignored (nohup, a
// background job) stays ignored: no handler is put on it. The state lives
// in statics because the signal handlers must reach it; there is one
// terminal per process.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_MODE_H
#define KOVA_PLATFORM_HOST_TERMINAL_MODE_H

#include "platform/dos_rules.h"

namespace kova::host {

// Takes the terminal (an open descriptor, or -1 for none), saves its mode
// and installs the handlers. Call once, before anything else of this file.
void TakeTerminal(int fd);
// Raw mode for key reading: no line editing, no echo, no flow control, CR
// kept as CR. Output processing and the signal keys (Ctrl-C, Ctrl-Z) stay,
// so a break works at any moment. No effect without a terminal.
void EnterRawMode();
bool InRawMode();
// Back to the mode found at start. Safe to call more than once.
void RestoreTerminal();
// The user break: restore, then end the process with 255.
[[noreturn]] void UserBreak();

// Events the handlers note for the console to pick up: the window size
// changed, or the process was stopped and continued (the screen may have
// been used meanwhile). Each reads true once per event.
bool TakeResized();
bool TakeContinued();

}  // namespace kova::host

#endif
