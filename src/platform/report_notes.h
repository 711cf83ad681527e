// What the report says, in figures rather than words, for a platform that
// writes the report in a form of its own (a hosted build's machine-readable
// report) or must know where the report stands. The core hands these notes
// to a hosted platform alongside the report's text; a DOS-sized build has
// no use for them and never makes them.
#ifndef KOVA_PLATFORM_REPORT_NOTES_H
#define KOVA_PLATFORM_REPORT_NOTES_H

#include <cstdint>

#include "platform/config.h"
#include "platform/text.h"

namespace kova {

// The summary before the first file: the directory as shown and its figures.
struct SummaryNote {
    const Text* Directory = nullptr;
    ByteCount Uses = 0;      // erasable plus own
    ByteCount Erasable = 0;  // every file that takes part
    ByteCount Own = 0;       // the program's own file, 0 when it lies elsewhere
    ByteCount Total = 0;     // the file system's size
    ByteCount Free = 0;
    uint16_t Cluster = 0;    // the unit every size is rounded to
};

// The space target of "#", "%", "$" and "&", once it is known and before
// it is checked (a refusal with code 2, 8 or 9 follows it).
struct TargetNote {
    ByteCount Asked = 0;      // what must be free, rounded up ("size to be regained")
    ByteCount ToFree = 0;     // what the run has to free: Asked less the free space (0 or less: enough is free)
    ByteCount Reachable = 0;  // what the files the mask lets take part hold
};

// What happened to a listed file.
enum class FileFate : uint8_t {
    Deleted,         // erased
    WouldBeDeleted,  // a preview would erase it
    Listed,          // "?": listed only; could be erased
    Kept,            // "@": the user kept it
};

// One listed file, once its line is complete.
struct FileNote {
    uint32_t Group = 0;       // 1 for the oldest group the run treats, then 2, ...
    ByteCount Counted = 0;    // what erasing it gives back, as listed
    ByteCount Listed = 0;     // the running total of every file listed so far
    ByteCount Freed = 0;      // the running total of every file processed so far
    FileFate Fate = FileFate::Listed;
};

// The free space measured once a target was counted as met or the groups
// ran out: Asked and Counted as the run has them, Measured -1 where nothing
// was measured (a preview).
struct TargetCheckNote {
    ByteCount Asked = 0;
    ByteCount Counted = 0;
    ByteCount Measured = -1;
    bool Reached = false;
};

// Where the report stands when the core asks for the lines of the
// platform's limits (hosted_platform.h).
enum class LimitStage : uint8_t {
    Summary,  // after the summary (and the size to be regained)
    End,      // once the run has measured what it did
    Brake,    // the brake stopped the run
};

// The end of the run, right before the final report is written.
struct EndNote {
    uint8_t Code = 0;
    const Text* Message = nullptr;  // the final line without its bracketed code
    FileCount Count = 0;            // the files processed
};

}  // namespace kova

#endif
