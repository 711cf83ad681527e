// Saving, switching and restoring the terminal mode (see terminal_mode.h).
#include "platform/host/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace kova::host {
namespace {

struct State {
    int fd = -1;
    bool saved = false;
    struct termios original {};
    struct termios raw {};
    volatile sig_atomic_t rawOn = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
};
State g;

// Only async-signal-safe calls from here to the end of the handlers.
void RestoreNow() {
    if (g.fd >= 0 && g.rawOn) {
        tcsetattr(g.fd, TCSANOW, &g.original);
        g.rawOn = 0;
    }
}

void OnBreak(int sig) {
    const bool echoed = g.rawOn;  // in raw mode nobody has shown the ^C
    RestoreNow();
    if (sig == SIGINT && echoed && g.fd >= 0) {
        ssize_t ignored = write(g.fd, "^C\r\n", 4);
        (void)ignored;
    }
    _exit(kBreakExitCode);
}

void OnFatal(int sig) {
    RestoreNow();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Puts the handler on the signal, unless the process was started with the
// signal ignored: whoever started it so wants it to stay so.
void Install(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void OnStop(int) {
    const bool wasRaw = g.rawOn;
    RestoreNow();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    Install(SIGTSTP, OnStop);
    if (wasRaw && g.fd >= 0) {
        tcsetattr(g.fd, TCSANOW, &g.raw);
        g.rawOn = 1;
    }
    g.continued = 1;
}

void OnContinue(int) { g.continued = 1; }
void OnResize(int) { g.resized = 1; }

void RestoreAtExit() { RestoreTerminal(); }

// The signals whose default action ends the process, besides the two of
// the user break and those that stop it.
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
    if (fd >= 0 && tcgetattr(fd, &g.original) == 0) {
        g.saved = true;
        g.raw = g.original;
        g.raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        g.raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
        g.raw.c_cc[VMIN] = 1;
        g.raw.c_cc[VTIME] = 0;
    }
    Install(SIGINT, OnBreak);
    Install(SIGHUP, OnBreak);
    for (const int sig : kEndingSignals) Install(sig, OnFatal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnFatal);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    Install(SIGWINCH, OnResize);
    // A closed pipe on standard output is a failed write, which the report
    // writer ends the run for, with the terminal restored.
    signal(SIGPIPE, SIG_IGN);
    std::atexit(RestoreAtExit);
}

void EnterRawMode() {
    if (g.fd < 0 || !g.saved || g.rawOn) return;
    if (tcsetattr(g.fd, TCSADRAIN, &g.raw) == 0) g.rawOn = 1;
}

bool InRawMode() { return g.rawOn != 0; }

void RestoreTerminal() {
    if (g.fd >= 0 && g.rawOn) {
        tcsetattr(g.fd, TCSADRAIN, &g.original);
        g.rawOn = 0;
    }
}

void UserBreak() {
    RestoreNow();  // without waiting for output to drain: the terminal may be gone
    _exit(kBreakExitCode);
}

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
