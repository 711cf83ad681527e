// Byte counts (ByteCount, platform/config.h) never wrap: a sum that would
// pass the largest count stops there (a directory larger than that totals
// the largest count, never a negative number), and one below the smallest
// stops there.
#ifndef KOVA_DISK_BYTE_COUNT_H
#define KOVA_DISK_BYTE_COUNT_H

#include "platform/config.h"

namespace kova {

constexpr ByteCount SaturatingAdd(ByteCount a, ByteCount b) {
    if (b > 0 && a > kMaxBytes - b) return kMaxBytes;
    if (b < 0 && a < kMinBytes - b) return kMinBytes;
    return static_cast<ByteCount>(a + b);
}

constexpr ByteCount SaturatingSub(ByteCount a, ByteCount b) {
    if (b < 0 && a > kMaxBytes + b) return kMaxBytes;
    if (b > 0 && a < kMinBytes + b) return kMinBytes;
    return static_cast<ByteCount>(a - b);
}

}  // namespace kova

#endif
