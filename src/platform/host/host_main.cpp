// kova on Linux: the program over the current directory and the terminal,
// with memory lent to the core so that it finds the groups in one read.
#include <clocale>

#include "platform/host/host_memory.h"
#include "platform/host/host_platform.h"
#include "platform/host/standard_streams.h"
#include "platform/host/usage.h"
#include "run/startup.h"

int main(int argc, char** argv) {
    kova::host::HoldClosedStandardStreams();  // before anything opens a file
    std::setlocale(LC_ALL, "");  // the terminal's encoding and the local time zone
    if (const int code = kova::host::AnswerInformationRequest(argc, argv); code >= 0) return code;
    static kova::host::HostPlatform platform(argc, argv);
    static kova::host::HostMemory memory;
    static kova::PreviewMarks marks;  // touched only where the passes mark files
    kova::RunKova(platform, &memory, marks);
}
