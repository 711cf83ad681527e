// Length-prefixed texts of at most 255 bytes, the one string type of the
// program. They live on the stack or inside structs (no heap), copy as
// plain data, and every append silently cuts at 255 bytes, so a text built
// from a long host file name can never overflow.
#ifndef KOVA_PLATFORM_TEXT_H
#define KOVA_PLATFORM_TEXT_H

#include <cstddef>
#include <cstdint>

namespace kova {

struct Text {
    static constexpr uint8_t kMax = 255;

    uint8_t len = 0;
    char data[kMax] = {};

    Text() = default;
    // From a NUL-terminated literal; cut at 255 bytes.
    Text(const char* s) { Append(s); }  // NOLINT: implicit on purpose

    // Appends, cutting at 255 bytes; each returns *this for chaining.
    Text& Append(char c) {
        if (len < kMax) data[len++] = c;
        return *this;
    }
    Text& Append(const char* s) {
        while (*s != '\0' && len < kMax) data[len++] = *s++;
        return *this;
    }
    Text& Append(const Text& t) {
        for (uint8_t i = 0; i < t.len && len < kMax; ++i) data[len++] = t.data[i];
        return *this;
    }
    Text& Append(const char* bytes, size_t n) {
        for (size_t i = 0; i < n && len < kMax; ++i) data[len++] = bytes[i];
        return *this;
    }

    // Keeps the first n bytes (no change when the text is shorter).
    void CutTo(uint8_t n) {
        if (len > n) len = n;
    }
    // Length 0 and every byte position zero again.
    void Clear() {
        len = 0;
        for (char& c : data) c = '\0';
    }

    uint8_t Byte(uint8_t i) const { return static_cast<uint8_t>(data[i]); }
    bool Empty() const { return len == 0; }
    bool EndsWith(char c) const { return len > 0 && data[len - 1] == c; }

    // Exact comparison: same length, same byte values.
    bool operator==(const Text& o) const {
        if (len != o.len) return false;
        for (uint8_t i = 0; i < len; ++i)
            if (data[i] != o.data[i]) return false;
        return true;
    }
    bool operator!=(const Text& o) const { return !(*this == o); }
    bool Is(const char* s) const {
        uint8_t i = 0;
        for (; s[i] != '\0'; ++i)
            if (i >= len || data[i] != s[i]) return false;
        return i == len;
    }
};

}  // namespace kova

#endif
