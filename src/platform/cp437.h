// Code page 437 as Unicode: what each byte looks like on a PC screen,
// control codes included (01h is a smiling face, not a control character).
// Shared by the simulated screen and the Linux terminal.
#ifndef KOVA_PLATFORM_CP437_H
#define KOVA_PLATFORM_CP437_H

#include <cstdint>

namespace kova {

// The glyph of a byte; 00h shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// Appends the UTF-8 form of a code point to out (at most 4 bytes); returns
// the number of bytes written.
int EncodeUtf8(char32_t cp, char* out);

}  // namespace kova

#endif
