// What the host lets reach a terminal of the text it writes: names and
// paths come from the disk and may hold anything, and a control character
// or a broken byte sequence would act on the terminal instead of being
// shown. So every control character (C0, DEL, and C1 in UTF-8, with the
// line and paragraph separators) and every byte that is not valid in the
// locale's encoding is shown as "?", as `ls -q` does; all else passes as
// it is.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_SHOWN_TEXT_H
#define KOVA_PLATFORM_HOST_TERMINAL_SHOWN_TEXT_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kova::host {

// The length of the valid UTF-8 character that begins the count bytes
// (ASCII included), decoded strictly: no overlong forms, no surrogates,
// nothing past U+10FFFF; its code point in cp. 0 when none begins there,
// a character cut short by the end included.
size_t Utf8CharacterAt(const unsigned char* bytes, size_t count, char32_t& cp);

// U+2028 and U+2029, the line and paragraph separators: they break a line
// as NEL (the C1 control U+0085) does, and are shown and kept as it is.
constexpr bool IsLineSeparator(char32_t cp) { return cp == 0x2028 || cp == 0x2029; }

class ShownText {
public:
    // For the named character set (LocaleCharset()). UTF-8 is decoded
    // strictly (no overlong forms, surrogates or code points past
    // 10FFFFh). Any other set is taken byte by byte as the current locale
    // reads it (btowc): a byte that is no character there, or a control,
    // is "?"; so in the C locale every byte from 80h up is.
    explicit ShownText(const std::string& charset);

    bool Utf8() const { return utf8_; }
    // Appends the bytes to out as they may be shown. A character cut
    // short at the end counts as broken: one "?" per byte.
    void Append(const char* bytes, size_t count, std::string& out) const;

private:
    bool utf8_ = false;
    std::array<bool, 256> shown_{};  // outside UTF-8: bytes that stand for themselves
};

// A name as a terminal can show it safely, in the encoding of the current
// locale. The table for the locale's character set is built once, and
// again only when the set changes.
std::string PrintableName(std::string_view name);

// The printable name between single quotes, as the messages about options
// and parameters show what the user typed.
std::string SingleQuoted(std::string_view text);
// The printable name between double quotes, as the lines about files and
// directories show a name.
std::string DoubleQuoted(std::string_view name);

}  // namespace kova::host

#endif
