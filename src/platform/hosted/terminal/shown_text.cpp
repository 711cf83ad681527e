// Control characters and broken bytes shown as "?" (see shown_text.h).
#include "platform/hosted/terminal/shown_text.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "platform/hosted/system/system_services.h"
#include "platform/hosted/terminal/charset.h"

namespace kova::host {
namespace {

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool Plain(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// Whether each of the eight bytes of w is printable ASCII (20h to 7Eh):
// none has its high bit, none is below 20h, none is 7Fh. The tests below
// 20h and of 7Fh are exact once no high bit is set.
bool EightPlain(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    const uint64_t below = (w - 0x20 * kOnes) & ~w & kHigh;
    const uint64_t del = w ^ (0x7F * kOnes);
    const uint64_t isDel = (del - kOnes) & ~del & kHigh;
    return ((w & kHigh) | below | isDel) == 0;
}

// Where the run of printable ASCII that begins at i ends: eight bytes at a
// time while they all are, then byte by byte.
size_t PlainEnd(const unsigned char* s, size_t i, size_t count) {
    for (uint64_t w = 0; count - i >= sizeof w; i += sizeof w) {
        std::memcpy(&w, s + i, sizeof w);
        if (!EightPlain(w)) break;
    }
    while (i < count && Plain(s[i])) ++i;
    return i;
}

}  // namespace

ShownText::ShownText(const std::string& charset) : utf8_(IsUtf8Charset(charset)) {
    if (utf8_) return;
    for (int b = 0; b < 256; ++b) {
        const wint_t wc = b < 0x80 ? static_cast<wint_t>(b) : btowc(b);
        shown_[static_cast<size_t>(b)] = wc != WEOF && !iswcntrl(wc) && !IsControl(static_cast<char32_t>(wc));
    }
}

size_t Utf8CharacterAt(const unsigned char* s, size_t count, char32_t& cp) {
    if (count == 0) return 0;
    const unsigned char b = s[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // no overlong forms
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing past 10FFFFh
    } else {
        return 0;
    }
    if (count < length || s[1] < low || s[1] > high) return 0;
    cp = b & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!Continuation(s[i])) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    return length;
}

// Printable ASCII shows as it is in every character set: runs of it are
// taken whole, which is nearly all of a report.
void ShownText::Append(const char* bytes, size_t count, std::string& out) const {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count;) {
        const size_t plain = PlainEnd(s, i, count);
        if (plain > i) {
            out.append(bytes + i, plain - i);
            i = plain;
            continue;
        }
        const unsigned char b = s[i];
        if (!utf8_) {
            out += shown_[b] ? static_cast<char>(b) : '?';
            ++i;
        } else if (b < 0x80) {
            out += IsControl(b) ? '?' : static_cast<char>(b);
            ++i;
        } else {
            char32_t cp = 0;
            const size_t length = Utf8CharacterAt(s + i, count - i, cp);
            if (length == 0) {
                out += '?';  // this byte; what follows is judged afresh
                ++i;
            } else {
                if (IsControl(cp) || IsLineSeparator(cp))
                    out += '?';
                else
                    out.append(bytes + i, length);
                i += length;
            }
        }
    }
}

namespace {

// The table of the locale's character set, kept while the set stays the
// same (a run sets its locale once; only the tests switch it).
const ShownText& ShownInLocale() {
    static std::string charset;
    static std::optional<ShownText> shown;
    const std::string now = LocaleCharset();
    if (!shown || charset != now) {
        charset = now;
        shown.emplace(charset);
    }
    return *shown;
}

}  // namespace

std::string PrintableName(std::string_view name) {
    std::string out;
    ShownInLocale().Append(name.data(), name.size(), out);
    return out;
}

std::string DoubleQuoted(std::string_view name) {
    std::string out(1, '"');
    out += PrintableName(name);
    out += '"';
    return out;
}

std::string SingleQuoted(std::string_view text) {
    std::string out(1, '\'');
    out += PrintableName(text);
    out += '\'';
    return out;
}

}  // namespace kova::host
