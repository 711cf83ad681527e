// The report as JSON Lines (kova --json), built from the figures the core
// notes (report_notes.h), never from the text of the report: one object
// for the summary, one for each file listed, one for the end. Names and
// paths are exact (json_text.h); times are ISO 8601 in local time with
// the offset, to the nanosecond. Each method answers the lines to write
// now, each ended by LF; the summary is held until the next note, so that
// it carries the space target when the run has one.
//
//   {"type":"summary","version":"1.3","directory":"/srv/dl","file_system":"/srv","total_bytes":...,
//    "free_bytes":...,"block_size":4096,"uses_bytes":...,"erasable_bytes":...,"own_bytes":0,
//    "may_erase":true,"kept_out":{"protected":{"files":1,"bytes":4096},"excluded":{...},...},
//    "target":{"asked_bytes":...,"to_free_bytes":...,"reachable_bytes":...}}
//   {"type":"file","name":"a.iso","group":1,"counted_bytes":8192,"size":8000,
//    "mtime":"2024-05-01T10:00:00.250000000+02:00","fate":"deleted","listed_bytes":8192,
//    "freed_bytes":8192}
//   {"type":"end","code":0,"message":"1 file(s) deleted","count":1,"freed_bytes":8192,
//    "target_reached":true,"measured_free_bytes":...}
#ifndef KOVA_PLATFORM_HOST_RUN_JSON_REPORT_H
#define KOVA_PLATFORM_HOST_RUN_JSON_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/hosted/files/kept_out.h"
#include "platform/report_notes.h"

namespace kova::host {

// What the listing knows of a file beyond what the core notes.
struct ListedFacts {
    bool known = false;        // false: the file's entry was not found
    int64_t apparentSize = 0;  // as ls -l shows it
    int64_t mtimeSeconds = 0;  // since the epoch
    uint32_t mtimeNanoseconds = 0;
};

class JsonReport {
public:
    JsonReport() = default;
    // listingOnly: the run only lists ("?"): nothing is freed or would be,
    // and freed_bytes is null.
    explicit JsonReport(bool listingOnly) : listingOnly_(listingOnly) {}

    // keptOut: the regular files kept out, by reason; mayErase: whether
    // this user may erase in the directory at all.
    std::string Summary(const SummaryNote& note, std::string_view fileSystem, const KeptOutTally& keptOut,
                        bool mayErase);
    std::string Target(const TargetNote& note);
    std::string File(std::string_view name, const FileNote& note, const ListedFacts& facts);
    // What File would give now, the report left as it is: the lines a
    // signal writes for a file erased before its object was written.
    std::string HeldFile(std::string_view name, const FileNote& note, const ListedFacts& facts) const;
    std::string TargetCheck(const TargetCheckNote& note);
    std::string End(const EndNote& note);
    // The limits of the run as JSON arrays (limits.h): in the summary, as
    // asked and where the directory stood; in the end object, with what
    // was measured.
    void SetLimits(std::string json) { limits_ = std::move(json); }
    void SetEndLimits(std::string json) { endLimits_ = std::move(json); }
    // The files kept out at their turn, held under a lock by another
    // process: in the end object.
    // The bytes of the erasable files that other files share too, for the
    // summary: -1 where the file system does not say (null).
    void SharedBytes(int64_t bytes) { sharedBytes_ = bytes; }
    void HeldUnderLock(uint64_t files, int64_t bytes) {
        lockedFiles_ = files;
        lockedBytes_ = bytes;
    }

private:
    std::string TakeSummary();
    std::string SummaryLine() const;
    std::string FileLine(std::string_view name, const FileNote& note, const ListedFacts& facts) const;

    std::string summary_;  // the summary's fields, until it is written
    bool summaryHeld_ = false;
    bool listingOnly_ = false;
    std::string target_ = "null";
    ByteCount freed_ = 0;
    int64_t processed_ = 0;  // files erased, or that could have been
    std::string reached_ = "null";
    std::string measured_ = "null";
    std::string limits_;
    std::string endLimits_;
    int64_t sharedBytes_ = 0;
    uint64_t lockedFiles_ = 0;
    int64_t lockedBytes_ = 0;
};

// A time as ISO 8601 in local time (TZ) with the offset:
// "2024-05-01T10:00:00.250000000+02:00"; empty when it has no local time.
std::string IsoLocalTime(int64_t seconds, uint32_t nanoseconds);

}  // namespace kova::host

#endif
