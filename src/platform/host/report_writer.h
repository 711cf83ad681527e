// Delivers the report to standard output. On the terminal every piece goes
// out at once, as the program wrote it. Anywhere else the pieces of a line
// are held and go out together in one write when the line ends, or sooner
// when the caller flushes: before a file is erased (what was listed is
// out before the file goes), before a key is read or the console written,
// and at the end of the run. A write that fails, or that stops short and
// cannot be completed, is a failure: nothing more is written, and the
// caller is told so that it can end the run before anything else happens.
#ifndef KOVA_PLATFORM_HOST_REPORT_WRITER_H
#define KOVA_PLATFORM_HOST_REPORT_WRITER_H

#include <string>

namespace kova::host {

class ReportWriter {
public:
    // fd: where the report goes (not owned). holdLines: keep the pieces of
    // a line until it ends.
    ReportWriter(int fd, bool holdLines) : fd_(fd), holdLines_(holdLines) {}

    // Adds the bytes; writes what is held when they end a line, or at once
    // when lines are not held. False once a write has failed.
    bool Add(const std::string& bytes);
    // Writes whatever is held. False once a write has failed.
    bool Flush();
    // The errno of the failed write; 0 while none has failed.
    int Error() const { return error_; }
    // The bytes added so far, held ones included, end inside a line; and
    // so do the bytes written out.
    bool LineOpen() const { return lineOpen_; }
    bool WrittenLineOpen() const { return writtenOpen_; }

private:
    // Held text is written out anyway past this size: no line of the
    // program comes near it.
    static constexpr size_t kMostHeld = 64 * 1024;

    int fd_;
    bool holdLines_;
    std::string held_;
    int error_ = 0;
    bool lineOpen_ = false;
    bool writtenOpen_ = false;
};

}  // namespace kova::host

#endif
