// The three memory functions the compiler calls for copies and clears of
// whole structs and texts. Written with the string instructions so the
// compiler cannot turn them back into calls to themselves. ES = DS.
#include <cstddef>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
    void* d = dest;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
    const char* s = static_cast<const char*>(src);
    char* d = static_cast<char*>(dest);
    if (d <= s || d >= s + n) return memcpy(dest, src, n);
    s += n - 1;
    d += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dest;
}

void* memset(void* dest, int value, size_t n) {
    void* d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dest;
}
}
