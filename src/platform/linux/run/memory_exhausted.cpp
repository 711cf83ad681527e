// Ending the run when memory runs out (see memory_exhausted.h).
#include "platform/linux/run/memory_exhausted.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/program_name.h"
#include "platform/linux/system/system_calls.h"
#include "platform/linux/terminal/terminal_mode.h"

namespace kova::host {
namespace {

constexpr const char* kWhat = "memory exhausted";
// Enough for the way out: the report's last bytes, a message, the
// terminal's mode.
constexpr size_t kReserveBytes = size_t{64} << 10;

char* reserve = nullptr;
void (*endRun)() = nullptr;
std::thread::id runThread;  // the one thread that may end the run
char lastLine[512];  // the line of the last way out, made ready at start
size_t lastLineLength = 0;

[[noreturn]] void Exhausted() {
    // Another thread cannot write the report out beside the one writing it.
    if (std::this_thread::get_id() != runThread) throw std::bad_alloc();
    if (reserve == nullptr) {
        // Out of memory again on the way out: nothing more can be asked.
        WriteFully(STDERR_FILENO, lastLine, lastLineLength);
        RestoreTerminal();
        _exit(kHostFailureCode);
    }
    delete[] reserve;
    reserve = nullptr;
    if (endRun != nullptr) endRun();
    EndWithHostFailure(kWhat, ENOMEM);
}

}  // namespace

void EndRunWhenMemoryExhausted() {
    runThread = std::this_thread::get_id();
    const std::string line = ProgramName() + ": " + kWhat + ": " + std::strerror(ENOMEM) + "\n";
    lastLineLength = std::min(line.size(), sizeof lastLine);
    std::memcpy(lastLine, line.data(), lastLineLength);
    // Taken before the handler is in place: a reserve that cannot be had
    // only makes the way out shorter.
    reserve = new (std::nothrow) char[kReserveBytes];
    std::set_new_handler(&Exhausted);
}

void SetMemoryExhaustedEnd(void (*end)()) { endRun = end; }

}  // namespace kova::host
