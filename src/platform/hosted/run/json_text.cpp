// Writing JSON (see json_text.h).
#include "platform/hosted/run/json_text.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned codePoint) {
    const char escape[] = {'\\', 'u', kHex[(codePoint >> 12) & 0xF], kHex[(codePoint >> 8) & 0xF],
                           kHex[(codePoint >> 4) & 0xF], kHex[codePoint & 0xF]};
    out.append(escape, sizeof escape);
}

// A byte below 80h that cannot stand as it is: the short escapes JSON has,
// \u for other controls and DEL.
void AppendAsciiEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out.append("\\\"", 2); return;
        case '\\': out.append("\\\\", 2); return;
        case '\b': out.append("\\b", 2); return;
        case '\f': out.append("\\f", 2); return;
        case '\n': out.append("\\n", 2); return;
        case '\r': out.append("\\r", 2); return;
        case '\t': out.append("\\t", 2); return;
        default: AppendEscape(out, c);
    }
}

// Which bytes below 80h stand in a string as they are: the printable ones
// but the quote and the backslash.
constexpr struct PlainAscii {
    bool is[0x80] = {};
    constexpr PlainAscii() {
        for (unsigned c = 0x20; c < 0x7F; ++c) is[c] = c != '"' && c != '\\';
    }
} kPlainAscii;

}  // namespace

size_t PlainAsciiLength(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80 &&
           kPlainAscii.is[static_cast<unsigned char>(bytes[i])])
        ++i;
    return i;
}

// The bytes that stand as they are (printable ASCII, and whole UTF-8
// characters from U+00A0 on) go out a run at a time; only the bytes
// between runs are looked at one by one.
void AppendJsonString(std::string& out, std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    out += '"';
    size_t runStart = 0;
    size_t i = PlainAsciiLength(bytes);
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80 && kPlainAscii.is[b]) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = b < 0x80 ? 0 : Utf8CharacterAt(s + i, n - i, cp);
        // Escaped: U+0080 to U+009F, the C1 controls, and the line and
        // paragraph separators, which end a line for some readers of JSON
        // lines.
        if (length != 0 && cp >= 0xA0 && !IsLineSeparator(cp)) {
            i += length;
            continue;
        }
        out.append(bytes.data() + runStart, i - runStart);
        if (b < 0x80)
            AppendAsciiEscape(out, b);
        else if (length == 0)
            AppendEscape(out, 0xDC00u + b);  // a byte that is no UTF-8
        else
            AppendEscape(out, cp);
        i += length == 0 ? 1 : length;
        runStart = i;
    }
    out.append(bytes.data() + runStart, n - runStart);
    out += '"';
}

JsonNumber::JsonNumber(int64_t value) {
    const std::to_chars_result r = std::to_chars(digits_, digits_ + sizeof digits_, value);
    length_ = static_cast<size_t>(r.ptr - digits_);
}

JsonObject::JsonObject(std::string_view type) {
    text_.reserve(256);
    String("type", type);
}

JsonObject& JsonObject::Number(std::string_view key, int64_t value) {
    Member(key, JsonNumber(value).Text(), false);
    return *this;
}

JsonObject& JsonObject::Known(std::string_view key, int64_t value) {
    return value < 0 ? Raw(key, "null") : Number(key, value);
}

JsonObject& JsonObject::String(std::string_view key, std::string_view bytes) {
    if (PlainAsciiLength(bytes) == bytes.size()) {
        Member(key, bytes, true);
    } else {
        Member(key, {}, false);
        AppendJsonString(text_, bytes);
    }
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
    Member(key, json, false);
    return *this;
}

std::string JsonObject::Line() && {
    text_.insert(text_.begin(), '{');
    text_.append("}\n", 2);
    return std::move(text_);
}

// `,"key":` and the value, quoted or not, in one append where they fit on
// the stack: each append is a call into the library.
void JsonObject::Member(std::string_view key, std::string_view value, bool quoted) {
    char piece[256];
    const size_t quotes = quoted ? 2 : 0;
    if (key.size() + value.size() + quotes + 4 > sizeof piece) {
        text_.append(text_.empty() ? "\"" : ",\"").append(key).append("\":");
        if (quoted) text_ += '"';
        text_.append(value);
        if (quoted) text_ += '"';
        return;
    }
    char* p = piece;
    if (!text_.empty()) *p++ = ',';
    *p++ = '"';
    p = std::copy(key.begin(), key.end(), p);
    *p++ = '"';
    *p++ = ':';
    if (quoted) *p++ = '"';
    p = std::copy(value.begin(), value.end(), p);  // an empty value may have no bytes at all
    if (quoted) *p++ = '"';
    text_.append(piece, static_cast<size_t>(p - piece));
}

}  // namespace kova::host
