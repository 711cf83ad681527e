// Cursor movement of standard output bytes (see output_columns.h).
#include "platform/hosted/terminal/output_columns.h"

#include <cwchar>

namespace kova::host {

void OutputColumns::Feed(const char* bytes, size_t count, CursorTracker& cursor) {
    for (size_t i = 0; i < count; ++i) Byte(static_cast<uint8_t>(bytes[i]), cursor);
}

void OutputColumns::Single(uint8_t b, CursorTracker& cursor) {
    if (b < 0x20 || b == 0x7F)
        cursor.Control(b);
    else
        cursor.Printed(1);
}

void OutputColumns::Byte(uint8_t b, CursorTracker& cursor) {
    if (!utf8_) {
        Single(b, cursor);
        return;
    }
    if ((b & 0xC0) == 0x80 && left_ > 0) {  // a continuation byte
        pending_ = (pending_ << 6) | (b & 0x3F);
        if (--left_ > 0) return;
        if (pending_ >= 0x80 && pending_ < 0xA0) {
            cursor.Lost();  // a C1 control: no telling what it does
            return;
        }
        const int width = wcwidth(static_cast<wchar_t>(pending_));
        cursor.Printed(width < 0 ? 1 : width);
        return;
    }
    if (left_ > 0) {  // a sequence cut short shows as one replacement character
        left_ = 0;
        cursor.Printed(1);
    }
    if (b < 0x80) {
        Single(b, cursor);
    } else if ((b & 0xE0) == 0xC0) {
        pending_ = b & 0x1F;
        left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        pending_ = b & 0x0F;
        left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        pending_ = b & 0x07;
        left_ = 3;
    } else {
        cursor.Printed(1);  // a stray byte: one replacement character
    }
}

}  // namespace kova::host
