// The widths and the behaviours that differ between the DOS-sized builds
// (the DOS program and the simulated PC, which keep the limits and the
// words of a 16-bit DOS program exactly) and the hosted builds, chosen once
// per build in this one header. A hosted build compiles the core with
// KOVA_HOSTED, which gives the widths and behaviours of any hosted system,
// and with the name of its system (KOVA_LINUX), which gives what is that
// system's alone: its directory separators and its words. Every other build
// gets the DOS sizes. Nothing else in the core tests the build: code reads
// these names and stays the same. (The
// services only a hosted platform offers are reached through the type of
// platform the core holds: platform.h.)
#ifndef KOVA_PLATFORM_CONFIG_H
#define KOVA_PLATFORM_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kova {

#if defined(KOVA_HOSTED)

constexpr bool kHostedBuild = true;

// Byte counts as wide as the disks of today.
using ByteCount = int64_t;
// The number of files one run treats: a limit never reached in practice.
using FileCount = int32_t;
// Texts hold the longest listing line or prompt that a 255-byte name can
// make, and a working directory far deeper than PATH_MAX (which bounds
// only what one system call takes, not where a directory may lie).
using TextLength = uint16_t;
constexpr TextLength kTextCapacity = 32768;
// Parameters as long as a path can be.
constexpr TextLength kParameterMax = 4352;
// "#" and "%" also take "0x" hexadecimal, units, a fraction before a unit
// and a percent (engine/number_conversion.h).
constexpr bool kNumberSuffixes = true;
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

// Time stamps as the file system keeps them: whole seconds since the epoch,
// ordered as they are (so a change of the clocks for daylight saving never
// merges or swaps two groups), shown in local time with a year of any size.
using StampValue = int64_t;
using StampOrder = int64_t;
using YearNumber = int32_t;
constexpr StampOrder kOrderFloor = std::numeric_limits<int64_t>::min();
constexpr StampOrder kOrderCeiling = std::numeric_limits<int64_t>::max();
// The listing shows each field of a stamp at least this many digits wide
// (the year four): "(2014-08-08) [07:07:07]".
constexpr uint8_t kStampFieldDigits = 2;
// No name is special: the program knows its own file by what it is, and
// its name is never checked.
constexpr const char* kReservedName = "";
constexpr bool kOwnNameChecked = false;
// "!", "?" and "@" take nothing after the letter.
constexpr bool kStrictModes = true;
// "?" with the report going to no terminal lists every group, oldest first,
// without asking, instead of being refused.
constexpr bool kListsWhenRedirected = true;
// "q" at a page pause ends the run before the next file.
constexpr bool kPageStops = true;
// The report pages on the terminal as a pager does: every line counts
// toward the page, the empty line that opens the final report too, and
// "#" and "$" pause as every other mode does.
constexpr bool kEveryLinePages = true;
// The platform may keep a file out at its turn, before it is listed (one
// another process holds a lock on): a group of such files alone is no
// group.
constexpr bool kKeptOutAtTurn = true;
// A space target counts only what the mask lets take part; once the run
// has counted it as met, the free space is measured, and a target that is
// not met ends the run with its own code.
constexpr bool kTargetsChecked = true;
// The letter of the preview of "!" that the platform's own options may ask
// for (never typed: it is no character of a command line).
constexpr char kEraseGroupPreviewLetter = '\x01';
// The letters of a run that only the platform's own limits steer (no
// free-space target of its own) and of its preview; never typed either.
constexpr char kLimitsLetter = '\x02';
constexpr char kLimitsPreviewLetter = '\x03';

#if defined(KOVA_LINUX)

// Only "/" separates directories; ":" and "\" are ordinary name bytes.
constexpr const char* kDirectorySeparators = "/";
// The summary, the help screen and the own file speak of a Linux directory,
// its file system and blocks.
constexpr bool kLinuxWording = true;

#else
#error "a hosted build names its system: KOVA_LINUX is the one there is"
#endif

#else

constexpr bool kHostedBuild = false;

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

// Packed DOS stamps (date in the high word), ordered by their day numbers
// counted in seconds (engine/day_number.h), which lie strictly between 0
// and the largest 32-bit count.
using StampValue = uint32_t;
using StampOrder = uint32_t;
using YearNumber = uint16_t;
constexpr StampOrder kOrderFloor = 0;
constexpr StampOrder kOrderCeiling = std::numeric_limits<uint32_t>::max();
constexpr uint8_t kStampFieldDigits = 0;
constexpr bool kLinuxWording = false;
constexpr const char* kReservedName = "KOVA.EXE";
constexpr bool kOwnNameChecked = true;
constexpr bool kStrictModes = false;
constexpr bool kListsWhenRedirected = false;
constexpr bool kPageStops = false;
constexpr bool kEveryLinePages = false;
constexpr bool kKeptOutAtTurn = false;
constexpr bool kTargetsChecked = false;
constexpr char kEraseGroupPreviewLetter = 0;
constexpr char kLimitsLetter = 0;
constexpr char kLimitsPreviewLetter = 0;

#endif

constexpr ByteCount kMaxBytes = std::numeric_limits<ByteCount>::max();
constexpr ByteCount kMinBytes = std::numeric_limits<ByteCount>::min();
constexpr FileCount kMaxFileCount = std::numeric_limits<FileCount>::max();

}  // namespace kova

#endif
