// The console services on the Linux terminal. Console text goes to the
// controlling terminal (/dev/tty) even when standard output is redirected;
// it is code page 437 shown in the terminal's own encoding, where no byte
// but CR and LF acts as a control. With no terminal at all it goes to
// standard error (with LF line ends unless that is a terminal), except
// that an empty line is held back until more console text follows: a run
// from cron then writes nothing there unless it shows the help screen. The
// cursor is followed through everything written to the terminal and never
// asked of it; the program's rows, moves and pages are those of
// program_screen.h, so the report pages as a Linux pager does. Keys are
// read in raw mode and decoded into PC key codes; the wait for a key
// sleeps until one comes, and only an Esc waits for the Esc timeout. A
// prompt that waits when the process is stopped and continued is shown
// again, since the shell has had the screen meanwhile. A key read from a
// terminal that has gone away, or a failing terminal, ends the run with
// exit code 255, and Ctrl-C as a byte ends it as Ctrl-C does
// (terminal_mode.h); console text that cannot be written any more is
// dropped (the run may go on under nohup).
#ifndef KOVA_PLATFORM_HOST_TERMINAL_HOST_TERMINAL_H
#define KOVA_PLATFORM_HOST_TERMINAL_HOST_TERMINAL_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/linux/terminal/console_encoding.h"
#include "platform/hosted/terminal/key_decoder.h"
#include "platform/hosted/terminal/output_columns.h"
#include "platform/hosted/terminal/program_screen.h"

namespace kova::host {

class HostTerminal {
public:
    // Opens the controlling terminal, if any, and takes charge of its mode.
    HostTerminal();
    HostTerminal(const HostTerminal&) = delete;
    HostTerminal& operator=(const HostTerminal&) = delete;

    bool Present() const { return fd_ >= 0; }
    // Standard output is this very terminal.
    bool IsStdout() const { return isStdout_; }

    // CP437 text at the cursor; the line form adds a line end.
    void Write(const char* bytes, size_t count);
    void WriteLine(const char* bytes, size_t count);
    // Bytes that went to standard output while it is the terminal: they
    // move the cursor as the terminal shows them.
    void NoteStdout(const char* bytes, size_t count);

    // The program's positions and moves (program_screen.h).
    uint8_t Column();
    uint8_t Row();
    void MoveTo(int column, int row);
    void ClearToLineEnd();
    // After a page pause: the next page starts on the prompt's row.
    void ClearScreen();
    // The cursor stands where a line begins: nothing written on its row
    // since the last line end.
    bool AtLineStart() const { return screen_.Cursor().AtLineStart(); }

    // True when a key code waits. Takes in what the terminal has sent
    // without waiting (but for the Esc timeout of an Esc among it); never
    // waits for a key to come.
    bool KeyAvailable();
    // Waits for a code, asleep in poll until the terminal sends one: 0 and
    // then the scan code for an extended key.
    uint8_t ReadKeyCode();
    // Takes in whatever the terminal has sent so far and drops every key
    // of it. It waits only for an Esc among it, for the Esc timeout at
    // most, to drop the sequence it may begin whole; any other sequence
    // still under way is finished by the next read and dropped, since it
    // is no key.
    void DiscardKeys();

    // Lines about to go to standard error once the report has ended on
    // this terminal (why a run was refused, which file could not go):
    // where standard error is this terminal too and they would push lines
    // of the last page off the screen unread, that page pauses first, as
    // the report's own pages do, with "- more - " on the bottom row until
    // any key. Call while the terminal is still in the run's mode.
    void MakeRoomFor(const std::string& lines);

private:
    using Clock = std::chrono::steady_clock;

    void WriteRaw(const std::string& bytes);
    void NoteShown(const char* bytes, size_t count);
    void ShowLineAgain();
    void Refresh();
    void LearnSize();
    void TakeWaiting();
    void WaitForKey();
    void ReadAvailable(int waitMs);
    void TakeEvents();

    int fd_ = -1;      // the terminal, -1 when there is none
    int outFd_ = 2;    // where console text goes
    bool isStdout_ = false;
    bool outGone_ = false;          // console text can no longer be written
    bool consoleIsNoTerminal_ = false;  // no terminal, standard error none: LF ends a line
    int heldLines_ = 0;             // empty lines not yet written (no terminal)
    ConsoleEncoding encoding_;
    OutputColumns stdoutColumns_;
    ProgramScreen screen_;
    KeyDecoder decoder_;
    std::deque<uint8_t> keys_;
    Clock::time_point escDeadline_{};
    static constexpr size_t kMostShown = 4096;
    std::string lineShown_;  // the line under way as written (NoteShown)
};

}  // namespace kova::host

#endif
