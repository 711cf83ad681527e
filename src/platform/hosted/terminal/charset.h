// Telling a character set by its name.
#ifndef KOVA_PLATFORM_HOSTED_TERMINAL_CHARSET_H
#define KOVA_PLATFORM_HOSTED_TERMINAL_CHARSET_H

#include <string>

namespace kova::host {

// Whether a character set name (LocaleCharset()) is UTF-8, in any of its
// spellings.
bool IsUtf8Charset(std::string name);

}  // namespace kova::host

#endif
