// Byte counts are 32-bit signed and never wrap: a sum that would pass
// 2147483647 stops there (a directory of more than 2 GiB totals 2147483647,
// never a negative number), and one below -2147483648 stops there.
#ifndef KOVA_DISK_BYTE_COUNT_H
#define KOVA_DISK_BYTE_COUNT_H

#include <cstdint>

namespace kova {

constexpr int32_t kMaxBytes = 2147483647;
constexpr int32_t kMinBytes = -kMaxBytes - 1;

constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
    if (b > 0 && a > kMaxBytes - b) return kMaxBytes;
    if (b < 0 && a < kMinBytes - b) return kMinBytes;
    return a + b;
}

constexpr int32_t SaturatingSub(int32_t a, int32_t b) {
    if (b < 0 && a > kMaxBytes + b) return kMaxBytes;
    if (b > 0 && a < kMinBytes + b) return kMinBytes;
    return a - b;
}

}  // namespace kova

#endif
