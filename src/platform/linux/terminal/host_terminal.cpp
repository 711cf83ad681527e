// The console on the Linux terminal (see host_terminal.h).
#include "platform/linux/terminal/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/system/system_calls.h"
#include "platform/linux/terminal/terminal_mode.h"

namespace kova::host {
namespace {

using std::chrono::milliseconds;

// How long an Esc, or a string control that has stopped, waits for more
// before a timeout decides what it was (key_decoder.h).
constexpr milliseconds kEscWait{100};

int WaitMs(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::ceil<milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
}

}  // namespace

HostTerminal::HostTerminal() : encoding_(LocaleCharset()), stdoutColumns_(encoding_.Utf8()) {
    fd_ = kernel.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    consoleIsNoTerminal_ = fd_ < 0 && !kernel.isatty(STDERR_FILENO);
    if (fd_ >= 0) {
        outFd_ = fd_;
        // Standard output is the terminal only when it is this controlling
        // terminal itself, not a file, pipe or another terminal.
        isStdout_ = kernel.isatty(STDOUT_FILENO) && kernel.tcgetsid(STDOUT_FILENO) == kernel.getsid(0);
        struct termios t {};
        if (kernel.tcgetattr(fd_, &t) == 0)
            screen_.Cursor().SetLineFeedReturns((t.c_oflag & OPOST) && (t.c_oflag & ONLCR));
    }
    LearnSize();
    TakeTerminal(fd_);
}

// ---- output ------------------------------------------------------------

void HostTerminal::WriteRaw(const std::string& bytes) {
    // A write refused means the terminal has gone away (a key read will
    // notice), or standard error refuses: nothing shown here changes the
    // run, so the console just stops.
    if (!outGone_ && !WriteFully(outFd_, bytes.data(), bytes.size())) outGone_ = true;
}

void HostTerminal::Write(const char* bytes, size_t count) {
    if (count == 0) return;
    Refresh();
    CursorTracker& cursor = screen_.Cursor();
    std::string out;
    out.reserve(count * 3 + 2 * static_cast<size_t>(heldLines_));
    for (; heldLines_ > 0; --heldLines_) {
        out += consoleIsNoTerminal_ ? "\n" : "\r\n";
        cursor.Control('\r');
        cursor.Control('\n');
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        out += encoding_.Bytes(b);
        if (ConsoleEncoding::IsControl(b))
            cursor.Control(b);
        else
            cursor.Printed(1);
    }
    WriteRaw(out);
    NoteShown(out.data(), out.size());
}

void HostTerminal::WriteLine(const char* bytes, size_t count) {
    if (fd_ < 0 && count == 0) {
        ++heldLines_;
        return;
    }
    Write(bytes, count);
    Write(consoleIsNoTerminal_ ? "\n" : "\r\n", consoleIsNoTerminal_ ? 1 : 2);
}

void HostTerminal::NoteStdout(const char* bytes, size_t count) {
    Refresh();
    stdoutColumns_.Feed(bytes, count, screen_.Cursor());
    NoteShown(bytes, count);
}

// What the terminal shows of the line under way, as it was written: the
// text after the last line end, kept while no move or clear has changed
// it.
void HostTerminal::NoteShown(const char* bytes, size_t count) {
    const std::string_view text(bytes, count);
    const size_t end = text.rfind('\n');
    if (end != std::string_view::npos) {
        lineShown_.assign(text.substr(end + 1));
    } else if (lineShown_.size() + count <= kMostShown) {
        lineShown_.append(text);
    } else {
        lineShown_.clear();  // a line longer than any prompt: nothing worth showing again
    }
}

// After a stop the shell has had the screen, and a prompt that waits is
// out of sight: it is shown again where the cursor now stands.
void HostTerminal::ShowLineAgain() {
    screen_.ScreenUsed();
    OutputColumns columns(encoding_.Utf8());
    columns.Feed(lineShown_.data(), lineShown_.size(), screen_.Cursor());
    WriteRaw(lineShown_);
}

// ---- positions -----------------------------------------------------------

// A terminal that gives no size (a pseudo-terminal nobody sized, as under
// `script` without a terminal) has 0 rows: the program never pauses there.
void HostTerminal::LearnSize() {
    struct winsize ws {};
    if (fd_ >= 0 && kernel.ioctl(fd_, TIOCGWINSZ, &ws) == 0)
        screen_.Cursor().SetSize(ws.ws_col, ws.ws_row);
    else
        screen_.Cursor().SetSize(0, 0);
}

// A resize may rewrap what is on the screen, and after a stop the screen
// has been the shell's: the rows written before cannot be found again.
void HostTerminal::Refresh() {
    if (TakeResized()) LearnSize();
    if (TakeContinued()) screen_.ScreenUsed();
}

uint8_t HostTerminal::Column() {
    Refresh();
    return screen_.Column();
}

uint8_t HostTerminal::Row() {
    Refresh();
    return screen_.Row();
}

void HostTerminal::MoveTo(int column, int row) {
    Refresh();
    WriteRaw(screen_.MoveTo(column, row));
    lineShown_.clear();
}

void HostTerminal::ClearToLineEnd() {
    Refresh();
    WriteRaw(screen_.ClearToLineEnd());
    lineShown_.clear();
}

void HostTerminal::ClearScreen() {
    Refresh();
    WriteRaw(screen_.EndPage());
    lineShown_.clear();
}

void HostTerminal::MakeRoomFor(const std::string& lines) {
    if (lines.empty() || !isStdout_ || !kernel.isatty(STDERR_FILENO) ||
        kernel.tcgetsid(STDERR_FILENO) != kernel.getsid(0))
        return;
    Refresh();
    if (!AtLineStart()) return;
    // Where the lines would leave the cursor, written as the terminal
    // will show them once its own mode is back (LF returning).
    CursorTracker probe = screen_.Cursor();
    probe.SetLineFeedReturns(true);
    OutputColumns columns = stdoutColumns_;
    columns.Feed(lines.data(), lines.size(), probe);
    if (screen_.PageHolds(probe.Line())) return;
    static constexpr char kMore[] = "- more - ";
    Write(kMore, sizeof kMore - 1);
    ReadKeyCode();
    while (KeyAvailable()) ReadKeyCode();
    ClearScreen();
}

// ---- keys --------------------------------------------------------------

// Waits up to waitMs (-1: for ever) for bytes from the terminal and feeds
// what came to the decoder. A terminal that has hung up or fails ends the
// run as a terminal gone away does.
void HostTerminal::ReadAvailable(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    const int r = kernel.poll(&p, 1, waitMs);
    if (r < 0 && errno == EINTR && TakeContinued()) ShowLineAgain();
    if (r == 0 || (r < 0 && errno == EINTR)) return;  // nothing yet, or a signal
    if (r < 0 || (p.revents & POLLIN) == 0) EndTerminalGone();
    uint8_t buf[256];
    const ssize_t n = kernel.read(fd_, buf, sizeof buf);
    if (n == 0) EndTerminalGone();
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        EndTerminalGone();
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
    if (decoder_.Pending()) escDeadline_ = Clock::now() + kEscWait;
}

void HostTerminal::TakeEvents() {
    KeyEvent e;
    while (decoder_.Take(e)) {
        switch (e.kind) {
            case KeyEventKind::Code: keys_.push_back(e.value); break;
            case KeyEventKind::Extended:
                keys_.push_back(0);
                keys_.push_back(e.value);
                break;
            case KeyEventKind::Break: EndByInterrupt();
        }
    }
}

// Takes in what has arrived, without waiting but for an Esc among it: the
// Esc timeout tells whether it is the Esc key (or an Alt key).
void HostTerminal::TakeWaiting() {
    for (int i = 0; i < 64; ++i) {  // bounded: a terminal that never stops sending
        pollfd p{fd_, POLLIN, 0};
        if (kernel.poll(&p, 1, 0) <= 0) break;
        ReadAvailable(0);
    }
    while (decoder_.EscPending()) {
        const Clock::time_point now = Clock::now();
        if (now >= escDeadline_) {
            decoder_.Timeout();
            break;
        }
        ReadAvailable(WaitMs(escDeadline_ - now));
    }
    TakeEvents();
}

// Sleeps in poll until a key is queued, waking only when a timeout has
// something to decide.
void HostTerminal::WaitForKey() {
    for (;;) {
        TakeEvents();
        if (!keys_.empty()) return;
        if (!decoder_.Pending()) {
            ReadAvailable(-1);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= escDeadline_)
            decoder_.Timeout();
        else
            ReadAvailable(WaitMs(escDeadline_ - now));
    }
}

bool HostTerminal::KeyAvailable() {
    if (keys_.empty()) {
        if (fd_ < 0) EndTerminalGone();  // no terminal: the key can never come
        EnterRawMode();
        TakeWaiting();
    }
    return !keys_.empty();
}

void HostTerminal::DiscardKeys() {
    if (fd_ >= 0) {
        EnterRawMode();
        TakeWaiting();
    }
    keys_.clear();
}

uint8_t HostTerminal::ReadKeyCode() {
    if (!KeyAvailable()) WaitForKey();
    const uint8_t code = keys_.front();
    keys_.pop_front();
    return code;
}

}  // namespace kova::host
