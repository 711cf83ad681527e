// What the hosted layer needs of the system it runs on and does not make
// itself: writing to a file descriptor, and the locale's character set.
// The hosted files call only these; each system's layer defines them
// (on Linux: system/system_calls.cpp, terminal/console_encoding.cpp), so
// that a hosted build for another system replaces only that layer.
#ifndef KOVA_PLATFORM_HOSTED_SYSTEM_SYSTEM_SERVICES_H
#define KOVA_PLATFORM_HOSTED_SYSTEM_SYSTEM_SERVICES_H

#include <cstddef>
#include <string>

namespace kova::host {

// The standard streams by their descriptors.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of the bytes to fd, again after a short write or a signal;
// false, with errno set, once a write takes nothing (an error, or 0 bytes
// written, which counts as EIO).
bool WriteFully(int fd, const char* bytes, size_t count);

// The character set of the locale in force (nl_langinfo(CODESET) on
// Linux); empty when the system names none.
std::string LocaleCharset();

}  // namespace kova::host

#endif
