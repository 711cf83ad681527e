// Code page 437 text in the terminal's own encoding. The table is built
// once from the locale's character set: UTF-8 terminals get the real
// glyphs (the help box as box-drawing characters), other character sets
// what iconv can give, and plain ASCII terminals a drawing of +, = and |.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_CONSOLE_ENCODING_H
#define KOVA_PLATFORM_HOST_TERMINAL_CONSOLE_ENCODING_H

#include <array>
#include <cstdint>
#include <string>

#include "platform/hosted/system/system_services.h"
#include "platform/hosted/terminal/charset.h"

namespace kova::host {

class ConsoleEncoding {
public:
    // For the named character set (nl_langinfo(CODESET)); "UTF-8" and its
    // spellings select UTF-8.
    explicit ConsoleEncoding(const std::string& charset);

    bool Utf8() const { return utf8_; }
    // The bytes that show a CP437 byte. The two controls the console acts
    // on, CR and LF, map to themselves; BEL, BS and TAB, which would act
    // on the terminal rather than show, are "?"; every other byte is its
    // glyph, so no other control byte can reach the terminal.
    const std::string& Bytes(uint8_t cp437) const { return table_[cp437]; }
    // Whether the byte is CR or LF.
    static bool IsControl(uint8_t cp437);

private:
    bool utf8_ = false;
    std::array<std::string, 256> table_;
};

// An ASCII look-alike of a glyph ("+" for corners, "=" for double bars,
// "|" for vertical ones), "?" when there is none.
char AsciiLookAlike(char32_t glyph);

}  // namespace kova::host

#endif
