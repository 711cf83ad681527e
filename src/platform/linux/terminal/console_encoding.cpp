// CP437 to the terminal's encoding (see console_encoding.h).
#include "platform/linux/terminal/console_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include "platform/cp437.h"

namespace kova::host {
namespace {

// The glyph in the given character set, empty when it has none there.
std::string Convert(iconv_t cd, char32_t glyph) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    char in[4];
    const int n = EncodeUtf8(glyph, in);
    char out[16];
    char* inp = in;
    char* outp = out;
    size_t inLeft = static_cast<size_t>(n), outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return {};
    return std::string(out, static_cast<size_t>(outp - out));
}

}  // namespace

std::string LocaleCharset() {
    const char* c = nl_langinfo(CODESET);
    return c != nullptr ? c : "";
}

bool ConsoleEncoding::IsControl(uint8_t b) { return b == 0x0A || b == 0x0D; }

char AsciiLookAlike(char32_t g) {
    if (g >= 0x20 && g < 0x7F) return static_cast<char>(g);
    switch (g) {
        case 0x2550: return '=';
        case 0x2551: case 0x2502: return '|';
        case 0x2500: return '-';
        default: break;
    }
    if (g >= 0x2500 && g <= 0x257F) return '+';  // corners and junctions
    return '?';
}

namespace {

// The bytes that show one CP437 byte (see Bytes in console_encoding.h).
// Each is built here and moved into the table: g++ 12 takes an assignment
// of a short literal into the table's strings, inlined in optimized builds,
// for an overlapping copy (-Wrestrict).
std::string ShownBytes(uint8_t byte, bool utf8, iconv_t cd) {
    if (ConsoleEncoding::IsControl(byte) || (byte >= 0x20 && byte < 0x7F))
        return std::string(1, static_cast<char>(byte));
    if (byte == 0x07 || byte == 0x08 || byte == 0x09) return std::string(1, '?');
    const char32_t glyph = Cp437ToUnicode(byte);
    if (utf8) {
        char out[4];
        return std::string(out, static_cast<size_t>(EncodeUtf8(glyph, out)));
    }
    std::string s = Convert(cd, glyph);
    return s.empty() ? std::string(1, AsciiLookAlike(glyph)) : s;
}

}  // namespace

ConsoleEncoding::ConsoleEncoding(const std::string& charset) : utf8_(IsUtf8Charset(charset)) {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (!utf8_ && !charset.empty()) cd = iconv_open(charset.c_str(), "UTF-8");
    for (size_t b = 0; b < table_.size(); ++b) table_[b] = ShownBytes(static_cast<uint8_t>(b), utf8_, cd);
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

}  // namespace kova::host
