// Exact names as JSON strings (see json_text.h).
#include "platform/hosted/run/json_text.h"

#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned codePoint) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0xF];
}

// A byte below 80h: the short escapes JSON has, \u for other controls and
// DEL.
void AppendAscii(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (c < 0x20 || c == 0x7F)
        AppendEscape(out, c);
    else
        out += static_cast<char>(c);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            AppendAscii(out, b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length =
            Utf8CharacterAt(reinterpret_cast<const unsigned char*>(bytes.data()) + i, bytes.size() - i, cp);
        if (length == 0) {
            AppendEscape(out, 0xDC00u + b);  // a byte that is no UTF-8
            ++i;
            continue;
        }
        // U+0080 to U+009F, the C1 controls, and the line and paragraph
        // separators, which end a line for some readers of JSON lines.
        if (cp < 0xA0 || IsLineSeparator(cp))
            AppendEscape(out, cp);
        else
            out.append(bytes.substr(i, length));
        i += length;
    }
    out += '"';
}

}  // namespace kova::host
