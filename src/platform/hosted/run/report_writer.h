// Delivers the report to standard output. On the terminal every piece goes
// out at once, as the program wrote it. Anywhere else the pieces are held
// and go out together: in blocks of up to kMostHeld bytes for a file or a
// pipe, a line per write for JSON Lines on the terminal; and sooner when
// the caller flushes: before a file is erased (what was listed is out
// before the file goes), before a key is read or the console written, and
// at the end of the run. A line that a flush cut goes out as soon as it
// ends, so the words after an erase are never held behind it. A write
// that fails, or that stops short and cannot be completed, is a failure:
// nothing more is written, and the caller is told so that it can end the
// run before anything else happens.
#ifndef KOVA_PLATFORM_HOST_RUN_REPORT_WRITER_H
#define KOVA_PLATFORM_HOST_RUN_REPORT_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::host {

class ReportWriter {
public:
    enum class Hold : uint8_t {
        Nothing,  // every piece at once
        Lines,    // the pieces of a line until it ends
        Blocks,   // as much as kMostHeld
    };

    // fd: where the report goes (not owned).
    ReportWriter(int fd, Hold hold) : fd_(fd), hold_(hold) {}

    // Adds the bytes; writes what is held as hold says. False once a write
    // has failed.
    bool Add(std::string_view bytes);
    // Writes whatever is held. False once a write has failed.
    bool Flush();
    // The errno of the failed write; 0 while none has failed.
    int Error() const { return error_; }
    // The bytes added so far, held ones included, end inside a line; and
    // so do the bytes written out.
    bool LineOpen() const { return lineOpen_; }
    bool WrittenLineOpen() const { return writtenOpen_; }

private:
    // Held text is written out past this size: no line of the program
    // comes near it, and a pipe takes as much at once.
    static constexpr size_t kMostHeld = 64 * 1024;

    int fd_;
    Hold hold_;
    std::string held_;
    int error_ = 0;
    bool lineOpen_ = false;
    bool writtenOpen_ = false;  // the bytes written last end inside a line
};

}  // namespace kova::host

#endif
