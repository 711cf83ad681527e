// The widths and the few behaviours that differ between the DOS-sized
// builds (the DOS program and the simulated PC, which keep the limits of a
// 16-bit DOS program exactly) and the hosted Linux build, chosen once per
// build in this one header. The Linux build compiles the core with
// KOVA_HOSTED; every other build gets the DOS sizes. Nothing else in the
// core tests the build: code reads these names and stays the same.
#ifndef KOVA_PLATFORM_CONFIG_H
#define KOVA_PLATFORM_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kova {

#if defined(KOVA_HOSTED)

// Byte counts as wide as the disks of today.
using ByteCount = int64_t;
// The number of files one run treats: a limit never reached in practice.
using FileCount = int32_t;
// Texts hold the longest listing line, prompt or path that a 255-byte name
// and a 4096-byte path can make.
using TextLength = uint16_t;
constexpr TextLength kTextCapacity = 4608;
// Parameters as long as a path can be.
constexpr TextLength kParameterMax = 4352;
// "#" and "%" also take "0x" hexadecimal and a K, M, G or T suffix.
constexpr bool kNumberSuffixes = true;
// Only "/" separates directories; ":" and "\" are ordinary name bytes.
constexpr const char* kDirectorySeparators = "/";
// The "@" prompt drops every key that waits when it is shown, so nothing
// typed or sent before a file was shown can answer for it.
constexpr bool kPromptTakesOnlyNewKeys = true;
// The positions of the search whose would-be-deleted marks the passes can
// keep (preview_marks.h): 2^26, 8 MiB that a run touches only as far as it
// marks. The passes run on Linux only where the memory for one read of the
// directory ran out.
constexpr uint32_t kMarkPositions = uint32_t{1} << 26;
// The core reaches the memory it is lent in place (platform/memory.h).
constexpr bool kLentMemoryInPlace = true;

#else

using ByteCount = int32_t;
using FileCount = int16_t;
using TextLength = uint8_t;
constexpr TextLength kTextCapacity = 255;
constexpr TextLength kParameterMax = 79;
constexpr bool kNumberSuffixes = false;
constexpr const char* kDirectorySeparators = "\\/:";
constexpr bool kPromptTakesOnlyNewKeys = false;
// Every position a FAT directory can have: 65,536 entries, 8 KiB.
constexpr uint32_t kMarkPositions = uint32_t{1} << 16;
// The DOS program's lent memory lies outside the segment the core
// addresses: the core reaches it through the lender's copies. The
// simulated PC goes the same way, so that it runs the DOS program's engine.
constexpr bool kLentMemoryInPlace = false;

#endif

constexpr ByteCount kMaxBytes = std::numeric_limits<ByteCount>::max();
constexpr ByteCount kMinBytes = std::numeric_limits<ByteCount>::min();
constexpr FileCount kMaxFileCount = std::numeric_limits<FileCount>::max();

}  // namespace kova

#endif
