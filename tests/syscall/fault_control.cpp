// Linked into kova-faulty only: at start-up, before main, every entry of
// the system-call table is set to a function that counts the entry's calls
// and fails the one the environment names.
//
//   KOVA_FAULTY_FAIL=NAME:N:once|on:ERRNO   the Nth call of NAME (1-based)
//       fails with ERRNO (a number, or a name such as EIO), and with "on"
//       every later call of NAME too
//   KOVA_FAULTY_COUNTS=FILE                 at exit, one line "NAME CALLS"
//       per entry is written to FILE
//
// A failing call answers what the entry says a failure answers; close and
// closedir still release what they were given first, as they do on Linux
// whatever they answer. A plan that cannot be read ends the process with
// status 120 and a line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fault_errno.h"
#include "platform/linux/files/tree_reader.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

constexpr int kBadPlan = 120;

struct Plan {
    size_t entry = kSystemCallCount;  // none
    uint64_t nth = 0;
    bool persistent = false;
    int err = 0;
};

Plan plan;
uint64_t calls[kSystemCallCount] = {};
const char* countsFile = nullptr;

bool Trips(size_t entry) {
    const uint64_t n = ++calls[entry];
    return entry == plan.entry && (n == plan.nth || (plan.persistent && n > plan.nth));
}

template <size_t I>
auto& EntryAt() {
    return kernel.*std::get<I>(kEverySystemCall);
}

constexpr bool ReleasesFirst(std::string_view name) { return name == "close" || name == "closedir"; }

template <size_t I, typename R, typename... A>
R Faulty(A... a) {
    auto& entry = EntryAt<I>();
    if (!Trips(I)) return entry.real(a...);
    if (ReleasesFirst(entry.name)) entry.real(a...);
    errno = plan.err;
    return entry.failed;
}

template <size_t I, typename R, typename... A>
void Install(SystemCall<R(A...)>& entry) {
    entry.call = &Faulty<I, R, A...>;
}

template <size_t... I>
void InstallAll(std::index_sequence<I...>) {
    (Install<I>(EntryAt<I>()), ...);
}

template <size_t... I>
const char* NameOf(size_t entry, std::index_sequence<I...>) {
    const char* names[] = {EntryAt<I>().name...};
    return names[entry];
}

const char* NameOf(size_t entry) { return NameOf(entry, std::make_index_sequence<kSystemCallCount>{}); }

[[noreturn]] void Refuse(const std::string& text) {
    const std::string line = "kova-faulty: " + text + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(kBadPlan);
}

Plan ParsePlan(const std::string& text) {
    Plan p;
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    const size_t c = b == std::string::npos ? b : text.find(':', b + 1);
    if (c == std::string::npos) Refuse("KOVA_FAULTY_FAIL is not NAME:N:once|on:ERRNO: " + text);
    const std::string name = text.substr(0, a);
    for (size_t i = 0; i < kSystemCallCount; ++i)
        if (name == NameOf(i)) p.entry = i;
    if (p.entry == kSystemCallCount) Refuse("no system call of that name in the table: " + name);
    p.nth = std::strtoull(text.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
    const std::string when = text.substr(b + 1, c - b - 1);
    if (p.nth == 0 || (when != "once" && when != "on")) Refuse("bad call number or once|on: " + text);
    p.persistent = when == "on";
    p.err = ErrnoFromName(text.substr(c + 1));
    if (p.err <= 0) Refuse("no errno of that name: " + text.substr(c + 1));
    return p;
}

void WriteCounts() {
    if (countsFile == nullptr) return;
    std::string text;
    for (size_t i = 0; i < kSystemCallCount; ++i)
        text += std::string(NameOf(i)) + " " + std::to_string(calls[i]) + "\n";
    const int fd = ::open(countsFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

struct Installed {
    Installed() {
        if (const char* fail = std::getenv("KOVA_FAULTY_FAIL"); fail != nullptr && *fail != '\0')
            plan = ParsePlan(fail);
        countsFile = std::getenv("KOVA_FAULTY_COUNTS");
        if (countsFile != nullptr) std::atexit(WriteCounts);
        InstallAll(std::make_index_sequence<kSystemCallCount>{});
        // The calls are counted in the order one thread makes them.
        treeReaderThreads = 1;
    }
};
const Installed installed;

}  // namespace
}  // namespace kova::host
