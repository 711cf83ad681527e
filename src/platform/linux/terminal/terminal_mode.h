// The terminal's mode for the run, and how the process ends on a signal.
// The mode is saved once, raw while keys are read, and restored on every
// way out: a normal exit, Ctrl-C, a hang-up, every signal whose default
// ends the process (termination, quit, alarms, user and real-time signals,
// resource limits, abort and faults), a reader of the report that has
// gone, and a stop (Ctrl-Z), after which raw mode comes back on SIGCONT.
// Ctrl-C (any SIGINT) ends the process by SIGINT once the terminal is
// restored, so that a shell sees 130 and stops a loop around the program;
// a hang-up, and a terminal that has gone away, end it with exit code 255;
// any other such signal ends it as that signal would have. Before the
// process ends by a signal, a report line left open on standard output
// (not the terminal) gets its line end, so that a report file ends with a
// whole line. A signal the process inherited as ignored (nohup, a
// background job) stays ignored: no handler is put on it. The state lives
// in statics because the signal handlers must reach it; there is one
// terminal per process.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_TERMINAL_MODE_H
#define KOVA_PLATFORM_HOST_TERMINAL_TERMINAL_MODE_H

namespace kova::host {

// Takes the terminal (an open descriptor, or -1 for none), saves its mode
// and installs the handlers. Call once, before anything else of this file.
void TakeTerminal(int fd);
// Raw mode for key reading: no line editing, no echo, no flow control, CR
// kept as CR, all eight bits of each byte. Output processing and the
// signal keys (Ctrl-C, Ctrl-Z) stay, so a break works at any moment. No
// effect without a terminal.
void EnterRawMode();
bool InRawMode();
// Back to the mode found at start. Safe to call more than once.
void RestoreTerminal();

// Where the report goes when it is not the terminal, and the line end it
// uses there (a literal that lives for the run); and after each write
// whether what was written ends inside a line. A signal that ends the
// process writes that line end first.
void WatchReportLine(int fd, const char* lineEnd);
void NoteReportLineOpen(bool open);

// The words that report an erase, as standard output (fd) takes them
// (bytes kept by the caller until ForgetEraseWords). A signal that ends
// the process after the erase was noted (NoteErased, called while the
// unlink holds the signals) and before the words went to the
// writer writes them first, once, and only where they go at once (a
// stalled report must not keep the process from ending). ForgetEraseWords
// as the words go to the writer, or when the erase failed.
void HoldEraseWords(int fd, const char* bytes, unsigned long count);
void NoteErased();
void ForgetEraseWords();
// Around an unlink: a signal that would end the process (not a fault the
// process raises itself) waits, without a call to the kernel, until
// ReleaseEndingSignals, which then acts on the first one that came as its
// handler would have. A blocked signal mask would cost two system calls
// an erase.
void HoldEndingSignals();
void ReleaseEndingSignals();

// Ctrl-C read as a byte: what a SIGINT does (restore, then end by SIGINT).
[[noreturn]] void EndByInterrupt();
// The terminal has gone away or fails: restore what can be, end with 255.
[[noreturn]] void EndTerminalGone();
// The reader of standard output has gone: restore the terminal, then end
// by SIGPIPE, quietly, as a program that never caught it would.
[[noreturn]] void EndByBrokenPipe();
// Whether EndByBrokenPipe is the way out for a reader that has gone: not
// when the process was started with SIGPIPE ignored, since whoever did so
// wants write errors reported instead.
bool BrokenPipeEndsQuietly();

// Events the handlers note for the console to pick up: the window size
// changed, or the process was stopped and continued (the screen may have
// been used meanwhile). Each reads true once per event.
bool TakeResized();
bool TakeContinued();

}  // namespace kova::host

#endif
