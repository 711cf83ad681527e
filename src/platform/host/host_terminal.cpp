// The console on the Linux terminal (see host_terminal.h).
#include "platform/host/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/terminal_mode.h"

namespace kova::host {
namespace {

using std::chrono::milliseconds;

// How long a lone Esc waits for the rest of a sequence, and how long a
// caller's key poll waits before answering "no key".
constexpr milliseconds kEscWait{100};
constexpr milliseconds kPollSlice{20};

int WaitMs(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::ceil<milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
}

}  // namespace

HostTerminal::HostTerminal() : encoding_(LocaleCharset()), stdoutColumns_(encoding_.Utf8()) {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    lineFeedsOnly_ = fd_ < 0 && !isatty(STDERR_FILENO);
    if (fd_ >= 0) {
        outFd_ = fd_;
        // Standard output is the terminal only when it is this controlling
        // terminal itself, not a file, pipe or another terminal.
        isStdout_ = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
        struct termios t {};
        if (tcgetattr(fd_, &t) == 0)
            screen_.Cursor().SetLineFeedReturns((t.c_oflag & OPOST) && (t.c_oflag & ONLCR));
    }
    LearnSize();
    TakeTerminal(fd_);
}

// ---- output ------------------------------------------------------------

void HostTerminal::WriteRaw(const std::string& bytes) {
    size_t done = 0;
    while (!outGone_ && done < bytes.size()) {
        const ssize_t n = write(outFd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{outFd_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            // The terminal has gone away (a key read will notice), or
            // standard error refuses: nothing shown here changes the run.
            outGone_ = true;
        }
    }
}

void HostTerminal::Write(const char* bytes, size_t count) {
    if (count == 0) return;
    Refresh();
    CursorTracker& cursor = screen_.Cursor();
    std::string out;
    out.reserve(count * 3 + 2 * static_cast<size_t>(heldLines_));
    for (; heldLines_ > 0; --heldLines_) {
        out += lineFeedsOnly_ ? "\n" : "\r\n";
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
}

void HostTerminal::WriteLine(const char* bytes, size_t count) {
    if (fd_ < 0 && count == 0) {
        ++heldLines_;
        return;
    }
    Write(bytes, count);
    Write(lineFeedsOnly_ ? "\n" : "\r\n", lineFeedsOnly_ ? 1 : 2);
}

void HostTerminal::NoteStdout(const char* bytes, size_t count) {
    Refresh();
    stdoutColumns_.Feed(bytes, count, screen_.Cursor());
}

// ---- positions -----------------------------------------------------------

// A terminal that gives no size (a pseudo-terminal nobody sized, as under
// `script` without a terminal) has 0 rows: the program never pauses there.
void HostTerminal::LearnSize() {
    struct winsize ws {};
    if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &ws) == 0)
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
}

void HostTerminal::ClearToLineEnd() {
    Refresh();
    WriteRaw(screen_.ClearToLineEnd());
}

void HostTerminal::ClearScreen() {
    Refresh();
    WriteRaw(screen_.EndPage());
}

// ---- keys --------------------------------------------------------------

void HostTerminal::Gone() { EndTerminalGone(); }

void HostTerminal::ReadAvailable(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, waitMs);
    if (r == 0 || (r < 0 && errno == EINTR)) return;  // nothing yet, or a signal
    if (r < 0 || (p.revents & POLLIN) == 0) Gone();   // hung up, or an error
    uint8_t buf[256];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n == 0) Gone();
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        Gone();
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
            case KeyEventKind::Position:  // answers to questions never asked: no keys
            case KeyEventKind::StatusOk: break;
            case KeyEventKind::Break: EndByInterrupt();
        }
    }
}

// Reads keys until one is queued or until the time is up; a sequence under
// way gets its full Esc wait first.
void HostTerminal::Pump(Clock::time_point until) {
    for (;;) {
        TakeEvents();
        if (!keys_.empty()) return;
        const Clock::time_point now = Clock::now();
        if (decoder_.Pending() && now >= escDeadline_) {
            decoder_.Timeout();
            continue;
        }
        const Clock::time_point end = decoder_.Pending() ? escDeadline_ : until;
        if (now >= end) return;
        ReadAvailable(WaitMs(end - now));
    }
}

bool HostTerminal::KeyAvailable() {
    if (!keys_.empty()) return true;
    if (fd_ < 0) Gone();  // no terminal: the key can never come
    EnterRawMode();
    Pump(Clock::now() + kPollSlice);
    return !keys_.empty();
}

void HostTerminal::DiscardKeys() {
    if (fd_ >= 0) {
        EnterRawMode();
        for (int i = 0; i < 64; ++i) {  // bounded: a terminal that never stops sending
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
            ReadAvailable(0);
        }
        // An Esc that came before may be a key or the start of a sequence
        // whose rest is on its way: the Esc wait tells, and either way it
        // is dropped, so that neither it nor the rest can answer later.
        while (decoder_.Pending()) {
            const Clock::time_point now = Clock::now();
            if (now >= escDeadline_) {
                decoder_.Timeout();
                break;
            }
            ReadAvailable(WaitMs(escDeadline_ - now));
        }
    }
    TakeEvents();
    keys_.clear();
}

uint8_t HostTerminal::ReadKeyCode() {
    while (!KeyAvailable()) {
    }
    const uint8_t code = keys_.front();
    keys_.pop_front();
    return code;
}

}  // namespace kova::host
