// Writing the report out (see report_writer.h).
#include "platform/hosted/run/report_writer.h"

#include <cerrno>

#include "platform/hosted/system/system_services.h"

namespace kova::host {

bool ReportWriter::Add(std::string_view bytes) {
    if (error_ != 0) return false;
    held_ += bytes;
    // An empty piece says nothing about where the text ends, so it leaves the state as it was.
    if (!bytes.empty()) lineOpen_ = bytes.back() != '\n';
    const bool lineEnds = !held_.empty() && held_.back() == '\n';
    // The writtenOpen_ case matters for Blocks: after a flush cut at "abc", adding "d\n" goes out
    // at once instead of waiting for 64 KiB.
    if (hold_ == Hold::Nothing || (lineEnds && (hold_ == Hold::Lines || writtenOpen_)) || held_.size() >= kMostHeld)
        return Flush();
    return true;
}

bool ReportWriter::Flush() {
    if (error_ != 0) return false;
    if (!held_.empty()) {
        if (WriteFully(fd_, held_.data(), held_.size()))
            writtenOpen_ = held_.back() != '\n';
        else
            error_ = errno;
    }
    // Cleared after a failure too: the first errno stays in error_ and the bytes are not tried
    // again.
    held_.clear();
    return error_ == 0;
}

}  // namespace kova::host
