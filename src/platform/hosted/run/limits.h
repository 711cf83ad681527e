// The limits a run may set beyond the free space of "#" and "$" (kova(1)):
// --max-size, what the directory may hold at most, counted as du counts
// it; --older-than, the age past which no file may stay; --free-inodes,
// the inodes that must be free; --room-for beside --free, room for a file
// as well as the free space; the start marks --start-below (free
// space, which gates the free-space target) and --start-above (what the
// directory holds, which gates --max-size), so that a frequent run does
// nothing until its mark is crossed; and the brake, --max-delete and
// --max-delete-bytes, which stops a run before the erase that would pass
// either. The run erases oldest first until every limit that takes part
// holds; --whole-groups asks that only at the end of a group.
//
// This is the grammar, the bookkeeping and the report's words; what the
// directory and its file system measure comes from the system's layer as
// figures (LimitFacts, FileEffect, MeasuredAfter).
#ifndef KOVA_PLATFORM_HOSTED_RUN_LIMITS_H
#define KOVA_PLATFORM_HOSTED_RUN_LIMITS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/report_notes.h"

namespace kova::host {

// The options as given; an empty text was not given.
struct LimitOptions {
    std::string maxSize;         // --max-size=SIZE
    std::string olderThan;       // --older-than=AGE
    std::string freeInodes;      // --free-inodes=N or N%
    std::string roomFor;         // --room-for=FILE beside --free (options.h)
    std::string startBelow;      // --start-below=SIZE
    std::string startAbove;      // --start-above=SIZE
    std::string startInodesBelow;  // --start-inodes-below=N or N%
    std::string maxDelete;       // --max-delete=N
    std::string maxDeleteBytes;  // --max-delete-bytes=SIZE
    bool wholeGroups = false;    // --whole-groups

    // Any option of these at all: the run is one the limits steer.
    bool Any() const;
    // A limit of its own (the run needs no free-space target then).
    bool AnyLimit() const {
        return !maxSize.empty() || !olderThan.empty() || !freeInodes.empty() || !roomFor.empty();
    }
};

// What the directory and its file system measure before the run, for
// the files that take part under the mask and the rules.
struct LimitFacts {
    ByteCount total = 0;           // the file system's size
    int64_t totalInodes = 0;       // its inodes; 0 where it counts none
    int64_t freeInodes = 0;
    ByteCount held = 0;            // what the directory holds, as du counts it
    ByteCount heldReachable = 0;   // ... of which erasing every file that takes part takes off
    int64_t inodesReachable = 0;   // the inodes erasing every file that takes part frees
    bool anyFile = false;          // a file takes part
    int64_t oldest = 0;            // the oldest stamp of a file that takes part, seconds
    int64_t olderCount = 0;        // the files that take part older than the age limit
    std::string fileSystem;        // where the file system is mounted
    ByteCount roomBytes = 0;       // what the file of roomFor takes, rounded; 0: nothing found
};

// What erasing one file changes.
struct FileEffect {
    ByteCount held = 0;   // what the directory no longer holds
    int64_t inodes = 0;   // inodes freed (1 at the last link of an inode)
    bool older = false;   // it was older than the age limit
};

// What the file system and the directory say once the run is over.
struct MeasuredAfter {
    ByteCount free = -1;       // -1: not measured
    ByteCount held = -1;
    int64_t freeInodes = -1;
    int64_t olderLeft = -1;    // files older than the age limit still there
    bool anyFile = false;
    int64_t oldest = 0;
};

// Free: the mode's own free-space target; Room: the room for a file beside it.
enum class LimitKind : uint8_t { Free, Size, Age, Inodes, Room };

// One limit of the run.
struct Limit {
    LimitKind kind = LimitKind::Free;
    std::string given;        // as the user wrote it: "--max-size=64G", "#10%"
    int64_t asked = 0;        // bytes, inodes, or for an age the cutoff stamp
    int64_t before = 0;       // where the directory stood when the run began
    int64_t now = 0;          // ... as the run has counted it since
    bool takesPart = true;    // false where its start mark is not crossed
    std::string mark;         // its start mark as given, if any
    int64_t markValue = 0;
    bool measured = false;    // after: measured on the disk (not a preview's count)
    int64_t after = 0;
    bool reached = false;
};

class RunLimits {
public:
    // options: as given; freeTarget: the mode's own free-space target as
    // given ("#10%", "$big.iso"), empty when the mode has none; minAge:
    // --min-age in seconds; now: when the run began.
    RunLimits(LimitOptions options, std::string freeTarget, int64_t minAge, int64_t now);

    bool Active() const { return active_; }
    // The age limit's cutoff (a file modified before it is older), where
    // the options give one that reads; 0 otherwise. Read before the facts
    // are measured: they count the files older than it.
    int64_t AgeCutoff() const;

    // The finish code before anything is erased, from the facts, the free
    // space, the core's own target and its verdict (2, 8, 9 or 0); 0 to go
    // on. A refusal's reason for standard error is in Reason().
    uint8_t Verdict(const LimitFacts& facts, ByteCount freeBytes, const TargetNote& target, uint8_t targetVerdict);
    const std::string& Reason() const { return reason_; }

    // A file the run erased or would erase: counted as the report counts it.
    void Erased(const FileEffect& effect, ByteCount counted);
    // Whether every limit that takes part holds by the run's count.
    bool Hold(bool targetHoldsByCount, bool groupEnd) const;
    // Whether every limit that takes part but the mode's own free-space
    // target holds by the run's count; true without limits.
    bool BesideTargetHold() const;
    // Whether the brake stops the run before files that would add count
    // files and bytes; name: the first of them, for the brake's line.
    bool BrakeStops(int64_t count, ByteCount bytes, const std::string& name);
    bool HasBrake() const { return !options_.maxDelete.empty() || !options_.maxDeleteBytes.empty(); }
    bool WholeGroups() const { return options_.wholeGroups; }
    const std::string& RoomFor() const { return options_.roomFor; }

    // Takes what was measured at the end; answers whether every limit that
    // takes part holds. targetReached: the core's judgement of its target.
    bool Reached(const MeasuredAfter& after, bool targetReached, bool preview);

    // The lines of the report at that stage (text without line ends).
    std::vector<std::string> Lines(LimitStage stage) const;
    // The final line's words for a code where the limits have their own
    // (">>> ... " with its closing blank); empty where they have none.
    std::string Words(uint8_t code, int64_t count, bool keep) const;
    // The limits as a JSON array: asked, before and whether each takes
    // part; with after and reached once the run has measured them.
    std::string Json(bool withAfter) const;

private:
    bool Parse(const LimitFacts& facts);
    bool Refuse(std::string reason);
    std::string Line(const Limit& l) const;
    std::string EndLine(const Limit& l) const;
    bool HoldsNow(const Limit& l, bool targetHoldsByCount) const;

    LimitOptions options_;
    std::string freeTarget_;
    int64_t minAge_;
    int64_t started_;
    bool active_;
    std::vector<Limit> limits_;
    std::string reason_;
    bool verdictGiven_ = false;
    int64_t maxDelete_ = -1;       // -1: none
    ByteCount maxDeleteBytes_ = -1;
    int64_t deleted_ = 0;
    ByteCount deletedBytes_ = 0;
    std::string brakeLine_;
    bool preview_ = false;
    bool noneTakePart_ = false;
    bool badFile_ = false;  // the file of --room-for was not found
    std::vector<std::string> failing_;  // the limits a refusal or the end names
};

// An age as --min-age and --older-than take it (options.h); a size as "#"
// takes it, its percent of whole; false with fault set to a phrase.
bool ParseLimitSize(const std::string& text, ByteCount whole, ByteCount& value, std::string& fault);

}  // namespace kova::host

#endif
