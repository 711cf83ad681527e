// kova on Linux: the options read, the directory entered and locked, then
// the program over that directory and the terminal, with memory lent to
// the core so that it finds the groups in one read.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/files/host_memory.h"
#include "platform/linux/files/host_paths.h"
#include "platform/linux/files/own_executable.h"
#include "platform/linux/host_platform.h"
#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/message_line.h"
#include "platform/hosted/run/options.h"
#include "platform/hosted/run/program_name.h"
#include "platform/linux/run/memory_exhausted.h"
#include "platform/linux/run/run_lock.h"
#include "platform/linux/run/secure_execution.h"
#include "platform/linux/run/standard_streams.h"
#include "platform/hosted/run/usage.h"
#include "platform/linux/system/system_calls.h"
#include "platform/hosted/terminal/shown_text.h"
#include "run/startup.h"

namespace kova::host {
namespace {

// The exit status of a bad option, as of a bad first parameter.
constexpr int kOptionErrorCode = 6;

// One line that says what is wrong and one that says where to look, with
// the program named as it was started; nothing else is done.
[[noreturn]] void RefuseOptions(const std::string& error, const char* startedAs) {
    WriteMessageLine(error);
    const std::string name = startedAs != nullptr && *startedAs != '\0' ? PrintableName(startedAs) : "kova";
    const std::string hint = "Try '" + name + " --help'.\n";
    WriteFully(STDERR_FILENO, hint.data(), hint.size());
    std::exit(kOptionErrorCode);
}

std::string WorkingDirectory() {
    const std::string path = CurrentDirectoryPath();
    return path.empty() ? "." : path;
}

// -C: each directory from the one before, as "cd" would.
void EnterDirectories(const std::vector<std::string>& directories) {
    for (const std::string& d : directories)
        if (kernel.chdir(d.c_str()) != 0)
            EndWithHostFailure(("cannot enter the directory " + DoubleQuoted(d)).c_str(), errno);
}

// One run per directory. A directory that cannot be opened is said so
// here when -C named it; in the current directory the run says so itself
// once the command line has been checked.
// The errno with which the lock could not open the directory, or 0.
[[noreturn]] void EndInUse(const std::string& directory, long holder) {
    std::string line = DoubleQuoted(directory) + " is in use by another run of kova";
    if (holder > 0) line += " (pid " + std::to_string(holder) + ")";
    WriteMessageLine(line + "; nothing was done");
    std::exit(kHostFailureCode);
}

// The working directory's path with its last levels taken off.
std::string Above(std::string path, int levels) {
    for (; levels > 0 && path.size() > 1; --levels) {
        const size_t slash = path.rfind('/');
        path.resize(slash == 0 ? 1 : slash);
    }
    return path;
}

// A directory above held by another run (a recursive one works below it)
// ends this run as its own directory held would.
int LockWorkingDirectory(bool named) {
    const RunLock lock = LockDirectory(".");
    if (lock.state == RunLock::State::Busy) EndInUse(WorkingDirectory(), lock.holder);
    if (lock.state != RunLock::State::Unreadable) {
        const AboveTest above = TestDirectoriesAbove();
        if (above.lock.state == RunLock::State::Busy)
            EndInUse(Above(WorkingDirectory(), above.levels), above.lock.holder);
        return 0;
    }
    if (named) EndWithHostFailure(("cannot read the directory " + DoubleQuoted(WorkingDirectory())).c_str(), lock.err);
    return lock.err;
}

}  // namespace
}  // namespace kova::host

int main(int argc, char** argv) {
    using namespace kova::host;
    HoldClosedStandardStreams();  // before anything opens a file
    std::setlocale(LC_ALL, "");   // the terminal's encoding and the local time zone
    SetProgramName(argc > 0 ? argv[0] : nullptr);
    RefuseSecureExecution();
    EndRunWhenMemoryExhausted();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) RefuseOptions(parsed.error, argc > 0 ? argv[0] : nullptr);
    const Options& options = parsed.options;
    if (options.request != Request::Run) return AnswerInformationRequest(options.request);
    const OwnExecutable own = FindOwnExecutable(argc > 0 ? argv[0] : nullptr);  // before -C
    EnterDirectories(options.directories);
    const int lockOpenError = LockWorkingDirectory(!options.directories.empty());
    static HostPlatform platform(options, own, lockOpenError);
    SetMemoryExhaustedEnd([] { platform.EndOnMemoryExhausted(); });
    static HostMemory memory;
    static kova::PreviewMarks marks;  // touched only where the passes mark files
    kova::RunKova(platform, &memory, marks);
}
