// Exact names as JSON strings (see json_text.h).
#include "platform/host/run/json_text.h"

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

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t Utf8CharacterLength(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n == 0) return 0;
    const unsigned char b = s[0];
    if (b < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // overlong below
        if (b == 0xED) high = 0x9F;  // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;   // overlong below
        if (b == 0xF4) high = 0x8F;  // past U+10FFFF above
    } else {
        return 0;
    }
    if (n < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!Continuation(s[i])) return 0;
    return length;
}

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
        const size_t length = Utf8CharacterLength(bytes.substr(i));
        if (length == 0) {
            AppendEscape(out, 0xDC00u + b);  // a byte that is no UTF-8
            ++i;
            continue;
        }
        // U+0080 to U+009F, the C1 controls, are C2h and 80h to 9Fh.
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (b == 0xC2 && second < 0xA0)
            AppendEscape(out, second);
        else
            out.append(bytes.substr(i, length));
        i += length;
    }
    out += '"';
}

}  // namespace kova::host
