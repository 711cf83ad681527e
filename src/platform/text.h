// Length-prefixed texts, the one string type of the program: at most 255
// bytes on DOS, a few KiB on a hosted build (platform/config.h). They live
// on the stack or inside structs (no heap) and every append silently cuts
// at the capacity, so a text built from a long host file name can never
// overflow. Only the first len bytes are ever read or copied: a text costs
// what it holds, not its capacity. A short text (TextOf with a small
// capacity, as a number's digits) appends to a long one like any other,
// and keeps the DOS program's stack small where many are made at once.
#ifndef KOVA_PLATFORM_TEXT_H
#define KOVA_PLATFORM_TEXT_H

#include <cstddef>
#include <cstdint>

#include "platform/config.h"

namespace kova {

template <TextLength Capacity>
struct TextOf {
    static constexpr TextLength kMax = Capacity;

    TextLength len = 0;
    char data[kMax];  // bytes past len are undefined

    TextOf() {}  // NOLINT: leaves data as it is, on purpose
    // From a NUL-terminated literal; cut at the capacity.
    TextOf(const char* s) { Append(s); }  // NOLINT: implicit on purpose
    // From bytes that may hold a NUL; cut at the capacity.
    TextOf(const char* bytes, size_t n) { Append(bytes, n); }
    TextOf(const TextOf& o) : len(o.len) { __builtin_memcpy(data, o.data, len); }
    template <TextLength Other>
    TextOf(const TextOf<Other>& o) {  // NOLINT: implicit on purpose
        Append(o);
    }
    TextOf& operator=(const TextOf& o) {
        len = o.len;
        __builtin_memmove(data, o.data, len);
        return *this;
    }

    // Appends, cutting at the capacity; each returns *this for chaining.
    TextOf& Append(char c) {
        if (len < kMax) data[len++] = c;
        return *this;
    }
    TextOf& Append(const char* s) {
        // The length in a local: a byte stored into data could be len
        // itself to the compiler, which would then reload it each time.
        TextLength n = len;
        while (*s != '\0' && n < kMax) data[n++] = *s++;
        len = n;
        return *this;
    }
    template <TextLength Other>
    TextOf& Append(const TextOf<Other>& t) {
        return Append(t.data, t.len);
    }
    TextOf& Append(const char* bytes, size_t n) {
        const size_t room = static_cast<size_t>(kMax - len);
        const size_t take = n < room ? n : room;
        __builtin_memmove(data + len, bytes, take);
        len = static_cast<TextLength>(len + take);
        return *this;
    }

    // Keeps the first n bytes (no change when the text is shorter).
    void CutTo(TextLength n) {
        if (len > n) len = n;
    }
    // Length 0 and every byte position zero again.
    void Clear() {
        len = 0;
        __builtin_memset(data, 0, sizeof data);
    }

    uint8_t Byte(TextLength i) const { return static_cast<uint8_t>(data[i]); }
    bool Empty() const { return len == 0; }
    bool EndsWith(char c) const { return len > 0 && data[len - 1] == c; }

    // Exact comparison: same length, same byte values.
    bool operator==(const TextOf& o) const {
        if (len != o.len) return false;
        for (TextLength i = 0; i < len; ++i)
            if (data[i] != o.data[i]) return false;
        return true;
    }
    bool operator!=(const TextOf& o) const { return !(*this == o); }
    bool Is(const char* s) const {
        TextLength i = 0;
        for (; s[i] != '\0'; ++i)
            if (i >= len || data[i] != s[i]) return false;
        return i == len;
    }
};

// The text of the program: names, paths, report lines.
using Text = TextOf<kTextCapacity>;

}  // namespace kova

#endif
