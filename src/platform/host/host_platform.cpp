// The Linux platform (see host_platform.h).
#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/host/dos_view.h"
#include "platform/host/terminal_mode.h"

namespace kova::host {
namespace {

struct stat OwnExecutable() {
    struct stat st {};
    if (stat("/proc/self/exe", &st) != 0) st = {};
    return st;
}

std::string ExecutableDirectory() {
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return "/";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

Text ToText(const std::string& s) {
    Text t;
    t.Append(s.data(), s.size());
    return t;
}

}  // namespace

HostPlatform::HostPlatform(int argc, char** argv)
    : files_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), OwnExecutable().st_dev, OwnExecutable().st_ino) {
    if (argc > 0 && argv[0] != nullptr) programPath_ = DosProgramPath(argv[0], ExecutableDirectory());
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && argv[i][0] != '\0') params_.emplace_back(argv[i]);  // "" counts as none
}

uint16_t HostPlatform::DeviceInfo(uint16_t handle) {
    constexpr uint16_t kConsoleDevice = 0x80D3;  // character device: console in and out
    if (handle == kStdOut && terminal_.IsStdout()) return kConsoleDevice;
    return 0;
}

void HostPlatform::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    if (handle != kStdOut) return;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(STDOUT_FILENO, bytes + done, count - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break;  // not taken: goes unnoticed
    }
    if (terminal_.IsStdout()) terminal_.NoteStdout(bytes, done);
}

Text HostPlatform::ProgramPath() { return ToText(programPath_); }

uint8_t HostPlatform::ParameterCount() {
    return static_cast<uint8_t>(std::min<size_t>(params_.size(), 255));
}

Text HostPlatform::ParameterText(uint8_t n) {
    if (n == 0 || n > params_.size()) return Text();
    return ToText(params_[n - 1u]);
}

void HostPlatform::ConsoleWriteLine(const Text& text) {
    terminal_.Write(text.data, text.len);
    terminal_.Write("\r\n", 2);
}

void HostPlatform::ExitWithCode(uint8_t code) {
    RestoreTerminal();
    files_.WriteNotice(code, STDERR_FILENO);  // why a file or the directory ended the run
    std::exit(code);
}

}  // namespace kova::host
