// How far the bytes of standard output move the terminal's cursor: in a
// UTF-8 locale a character of several bytes takes one column, or two for a
// wide one (wcwidth); in any other locale every byte takes one. Control
// bytes go to the cursor as controls. Fed in pieces, so a character split
// over two writes still counts once.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_OUTPUT_COLUMNS_H
#define KOVA_PLATFORM_HOST_TERMINAL_OUTPUT_COLUMNS_H

#include <cstddef>
#include <cstdint>

#include "platform/hosted/terminal/cursor_tracker.h"

namespace kova::host {

class OutputColumns {
public:
    explicit OutputColumns(bool utf8) : utf8_(utf8) {}
    void Feed(const char* bytes, size_t count, CursorTracker& cursor);

private:
    void Byte(uint8_t b, CursorTracker& cursor);
    void Single(uint8_t b, CursorTracker& cursor);

    bool utf8_;
    char32_t pending_ = 0;
    int left_ = 0;  // continuation bytes still to come
};

}  // namespace kova::host

#endif
