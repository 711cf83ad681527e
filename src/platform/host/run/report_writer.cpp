// Writing the report out (see report_writer.h).
#include "platform/host/run/report_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/system/system_calls.h"

namespace kova::host {

// Pieces collect in held_ until Add finds a reason to write or a caller flushes; the first failed
// write stays in error_, and from then on both calls return false.
bool ReportWriter::Add(const std::string& bytes) {
    if (error_ != 0) return false;
    held_ += bytes;
    if (!bytes.empty()) lineOpen_ = bytes.back() != '\n';
    const bool lineEnds = !held_.empty() && held_.back() == '\n';
    // A line end releases held blocks too when the last write stopped inside a line.
    if (hold_ == Hold::Nothing || (lineEnds && (hold_ == Hold::Lines || writtenOpen_)) || held_.size() >= kMostHeld)
        return Flush();
    return true;
}

bool ReportWriter::Flush() {
    if (error_ != 0) return false;
    size_t done = 0;
    while (done < held_.size()) {
        const ssize_t n = kernel.write(fd_, held_.data() + done, held_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);  // a short write: the rest is tried once more
            writtenOpen_ = held_[done - 1] != '\n';
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};  // an output left non-blocking by whoever opened it
            kernel.poll(&p, 1, -1);
        } else {
            error_ = n < 0 ? errno : EIO;  // a write that takes nothing at all
            break;
        }
    }
    held_.clear();
    return error_ == 0;
}

}  // namespace kova::host
