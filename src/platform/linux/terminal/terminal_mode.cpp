// Saving, switching and restoring the terminal mode, and ending on a
// signal (see terminal_mode.h).
#include "platform/linux/terminal/terminal_mode.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dos_rules.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

struct State {
    int fd = -1;
    bool saved = false;
    bool pipeIgnored = false;  // SIGPIPE was ignored when the process started
    struct termios original {};
    struct termios raw {};
    volatile sig_atomic_t rawOn = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    int reportFd = -1;
    const char* reportLineEnd = "";
    volatile sig_atomic_t reportOpen = 0;
    int wordsFd = -1;
    const char* words = nullptr;
    unsigned long wordsCount = 0;
    // 0: no erase waits for its words; 1: held words, no erase yet;
    // 2: the file is gone, its words not yet handed to the writer.
    volatile sig_atomic_t wordsState = 0;
    // While a name goes (HoldEndingSignals), a signal that ends the
    // process is kept here, the first one only, and acted on once the
    // erase is noted.
    volatile sig_atomic_t holding = 0;
    volatile sig_atomic_t heldSignal = 0;
};
State g;

// Only async-signal-safe calls from here to the end of the handlers.

// The original mode back; asked once more, at once, should the request
// fail (a signal while the output drained, a terminal busy for a moment):
// a mode left raw stays so for the shell after the run.
void SetOriginal(int when) {
    if (kernel.tcsetattr(g.fd, when, &g.original) != 0) kernel.tcsetattr(g.fd, TCSANOW, &g.original);
}

void RestoreNow() {
    if (g.fd >= 0 && g.rawOn) {
        SetOriginal(TCSANOW);
        g.rawOn = 0;
    }
}

void WriteQuietly(int fd, const char* bytes) {
    ssize_t ignored = kernel.write(fd, bytes, std::strlen(bytes));
    (void)ignored;
}

// Only where the line end goes at once: a pipe its reader has let fill
// up must not keep the process from ending.
void CloseReportLine() {
    if (g.reportFd < 0 || !g.reportOpen) return;
    g.reportOpen = 0;
    pollfd p{g.reportFd, POLLOUT, 0};
    if (kernel.poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0) WriteQuietly(g.reportFd, g.reportLineEnd);
}

// The words of an erase that the run did not get to write, where they go
// at once; they end the line.
void WriteEraseWords() {
    if (g.wordsState != 2 || g.wordsFd < 0) return;
    g.wordsState = 0;
    pollfd p{g.wordsFd, POLLOUT, 0};
    if (kernel.poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
    ssize_t ignored = kernel.write(g.wordsFd, g.words, g.wordsCount);
    (void)ignored;
    if (g.wordsFd == g.reportFd) g.reportOpen = 0;
}

// What a signal that ends the process leaves of the report: the words of
// an erase, then the line end of an open line.
void EndReport() {
    WriteEraseWords();
    CloseReportLine();
}

// The signal's default action, or ignoring it, with no handler of ours.
void Dispose(int sig, void (*disposition)(int)) {
    struct sigaction sa {};
    sa.sa_handler = disposition;
    sigemptyset(&sa.sa_mask);
    kernel.sigaction(sig, &sa, nullptr);
}

// Ends the process by the signal itself, its handler gone and the signal
// let through; should that not end it, by the exit code a shell would
// show for it.
[[noreturn]] void DieBy(int sig) {
    Dispose(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    kernel.sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kernel.raise(sig);
    _exit(128 + sig);
}

// In raw mode the terminal echoes nothing, so the ^C it would have shown
// in its own mode is written here; the shell ends the line, as it does for
// any program Ctrl-C ends.
[[noreturn]] void Interrupt() {
    const bool echoed = g.rawOn;
    RestoreNow();
    if (echoed && g.fd >= 0) WriteQuietly(g.fd, "^C");
    EndReport();
    DieBy(SIGINT);
}

// Whether the signal waits for the erase in progress; faults the process
// raises itself never wait (their handler returning would fault again).
bool Held(int sig) {
    if (!g.holding) return false;
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS})
        if (sig == fault) return false;
    if (!g.heldSignal) g.heldSignal = sig;
    return true;
}

void OnInterrupt(int sig) {
    if (Held(sig)) return;
    Interrupt();
}

void OnHangUp(int sig) {
    if (Held(sig)) return;
    RestoreNow();
    EndReport();
    _exit(kBreakExitCode);
}

void OnFatal(int sig) {
    if (Held(sig)) return;
    RestoreNow();
    EndReport();
    Dispose(sig, SIG_DFL);
    kernel.raise(sig);
}

bool StartedIgnored(int sig) {
    struct sigaction old {};
    return kernel.sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
           old.sa_handler == SIG_IGN;
}

// Puts the handler on the signal, unless the process was started with the
// signal ignored: whoever started it so wants it to stay so.
void Install(int sig, void (*handler)(int)) {
    if (StartedIgnored(sig)) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    kernel.sigaction(sig, &sa, nullptr);
}

// The mode is marked raw before it is set: a signal in between then
// restores a mode that is still the original, which does no harm, where
// the other order could leave the terminal raw.
void SetRaw() {
    g.rawOn = 1;
    if (kernel.tcsetattr(g.fd, TCSADRAIN, &g.raw) != 0) g.rawOn = 0;
}

void OnStop(int) {
    const bool wasRaw = g.rawOn;
    RestoreNow();
    Dispose(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    kernel.sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kernel.raise(SIGTSTP);  // stops here until SIGCONT
    Install(SIGTSTP, OnStop);
    if (wasRaw && g.fd >= 0) SetRaw();
    g.continued = 1;
}

void OnContinue(int) { g.continued = 1; }
void OnResize(int) { g.resized = 1; }

void RestoreAtExit() { RestoreTerminal(); }

// The signals whose default action ends the process, besides the
// interrupt, the hang-up and those that stop it.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
    SIGABRT, SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGTRAP,   SIGSYS,  SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

}  // namespace

void TakeTerminal(int fd) {
    g.fd = fd;
    if (fd >= 0 && kernel.tcgetattr(fd, &g.original) == 0) {
        g.saved = true;
        g.raw = g.original;
        g.raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        g.raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
        g.raw.c_cc[VMIN] = 1;
        g.raw.c_cc[VTIME] = 0;
    }
    Install(SIGINT, OnInterrupt);
    Install(SIGHUP, OnHangUp);
    for (const int sig : kEndingSignals) Install(sig, OnFatal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnFatal);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    Install(SIGWINCH, OnResize);
    // A closed pipe on standard output is a failed write, which the
    // platform ends the run for, with the terminal restored.
    g.pipeIgnored = StartedIgnored(SIGPIPE);
    Dispose(SIGPIPE, SIG_IGN);
    std::atexit(RestoreAtExit);
}

void EnterRawMode() {
    if (g.fd < 0 || !g.saved || g.rawOn) return;
    SetRaw();
}

bool InRawMode() { return g.rawOn != 0; }

void RestoreTerminal() {
    if (g.fd >= 0 && g.rawOn) {
        SetOriginal(TCSADRAIN);
        g.rawOn = 0;
    }
}

void WatchReportLine(int fd, const char* lineEnd) {
    g.reportLineEnd = lineEnd;
    g.reportFd = fd;
}

void NoteReportLineOpen(bool open) { g.reportOpen = open ? 1 : 0; }

void HoldEraseWords(int fd, const char* bytes, unsigned long count) {
    g.wordsState = 0;
    g.wordsFd = fd;
    g.words = bytes;
    g.wordsCount = count;
    g.wordsState = 1;
}

void NoteErased() {
    if (g.wordsState == 1) g.wordsState = 2;
}

void ForgetEraseWords() { g.wordsState = 0; }

void HoldEndingSignals() { g.holding = 1; }

void ReleaseEndingSignals() {
    g.holding = 0;
    const int sig = g.heldSignal;
    if (sig == 0) return;
    g.heldSignal = 0;
    if (sig == SIGINT) OnInterrupt(sig);
    if (sig == SIGHUP) OnHangUp(sig);
    OnFatal(sig);
}

void EndByInterrupt() { Interrupt(); }

void EndTerminalGone() {
    RestoreNow();  // without waiting for output to drain: the terminal may be gone
    EndReport();
    _exit(kBreakExitCode);
}

void EndByBrokenPipe() {
    RestoreNow();
    DieBy(SIGPIPE);
}

bool BrokenPipeEndsQuietly() { return !g.pipeIgnored; }

bool TakeResized() {
    const bool r = g.resized != 0;
    g.resized = 0;
    return r;
}

bool TakeContinued() {
    const bool c = g.continued != 0;
    g.continued = 0;
    return c;
}

}  // namespace kova::host
