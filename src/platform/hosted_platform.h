// The services a hosted build's platform offers beyond the DOS ones, and
// the one type of platform the core holds in each build: Platform on the
// DOS-sized builds, HostedPlatform on a hosted one. The core asks these
// services only through the overloads at the end of this file, which each
// build resolves by that type: a DOS-sized build answers them as DOS does
// (or not at all) and carries no code of the hosted ones.
#ifndef KOVA_PLATFORM_HOSTED_PLATFORM_H
#define KOVA_PLATFORM_HOSTED_PLATFORM_H

#include <cstdint>
#include <type_traits>

#include "platform/platform.h"
#include "platform/report_notes.h"

namespace kova {

class HostedPlatform : public Platform {
public:
    // The fields of a time stamp in whole seconds since the epoch, in local
    // time. A time that cannot be shown gives the nearest that can.
    virtual FileStamp LocalStamp(int64_t seconds) = 0;
    // The file system of the current directory as the summary names it:
    // where it is mounted; empty when that is not known.
    virtual Text FileSystemName() = 0;
    // The program's own file when it lies in the current directory: its
    // name there goes to name and the answer is the bytes it takes; 0, with
    // name left as it was, when it lies elsewhere or is not known.
    virtual ByteCount OwnFile(Text& name) = 0;
    // The free space of the current directory's file system as an
    // unprivileged user may use it; -1 when it cannot be asked. Where less
    // than wanted is free, the answer is the free space once the file
    // system has written out what it holds back.
    virtual ByteCount MeasuredFreeBytes(ByteCount wanted) = 0;

    // The summary's figures as the platform counts them, each file's size
    // rounded up to the cluster: what the directory uses (every regular
    // file, each file once, whether it takes part or not) and what the run
    // can erase (the files that take part under the mask, the rules and
    // this user's rights).
    struct DirectoryFigures {
        ByteCount Uses = 0;
        ByteCount Erasable = 0;
    };
    virtual DirectoryFigures Figures(uint16_t cluster) = 0;
    // The n-th (from 0) of the lines the summary adds after its figures
    // (what was kept out, what this user may not do) into line; false,
    // line left as it was, past the last.
    virtual bool SummaryRemark(uint8_t n, Text& line) = 0;

    // The place of an entry that a search of the current directory has
    // returned: a number below 2^31, unique to the entry, that grows along
    // every search, by which EntryAt gives the entry back.
    virtual uint32_t PlaceOf(const SearchEntry& entry) = 0;
    // Fills entry with the file at that place as a search of FileMask
    // returns it (its attributes as they are now), and makes it the file
    // that the requests by name which follow stand for, as if a search had
    // just returned it; false, entry unchanged, where the place holds no
    // such file any more. The core needs to keep no name of its own.
    virtual bool EntryAt(uint32_t place, SearchEntry& entry) = 0;
    // That EntryAt will soon be asked for this place: the platform may
    // start to fetch what it holds of the entry. Changes nothing else.
    virtual void EntrySoon(uint32_t place) = 0;
    // Whether the file a search has just returned must be kept out now
    // that the run would erase it, mark it or ask for it (another process
    // holds a lock on it); such a file leaves every later search, as a
    // file that has gone does.
    virtual bool KeptOutNow(const SearchEntry& entry) = 0;
    // Told before the listing is read that the files will be asked of
    // KeptOutNow after it: whatever that asks first may be made ready
    // meanwhile.
    virtual void KeptOutSoon() = 0;
    // Whether the run has erased a file whose blocks another file shared,
    // so that only the file system can tell what the erasing freed.
    virtual bool SharedBlocksErased() = 0;
    // The n-th (from 0) of the lines the report adds before its final line
    // (what was kept out as the run went) into line; false, line left as
    // it was, past the last.
    virtual bool EndRemark(uint8_t n, Text& line) = 0;

    // The report's figures (report_notes.h), each right after the text it
    // belongs to; NoteEnd comes before the final report's text, which then
    // begins a line of its own.
    virtual void NoteSummary(const SummaryNote& note) = 0;
    virtual void NoteTarget(const TargetNote& note) = 0;
    virtual void NoteFile(const SearchEntry& entry, const FileNote& note) = 0;
    // The note the file about to be erased will have once it has gone,
    // held so that a signal that ends the run between the erase and
    // NoteFile still tells of it; NoteFile of that file lets it go.
    virtual void HoldFileNote(const SearchEntry& entry, const FileNote& note) = 0;
    virtual void NoteTargetCheck(const TargetCheckNote& note) = 0;
    virtual void NoteEnd(const EndNote& note) = 0;

    // The limits of the run beyond the core's space target (a budget of
    // what the directory holds, an age, free inodes, start marks, a
    // brake). With none asked, each of these answers as a DOS-sized build
    // does, so that the run is exactly what it is without them.
    //
    // Once the target is noted: the finish code the run ends with before
    // anything is erased, given the code the core's own space target asks
    // for (2, 8, 9, or 0 to go on); 0 to go on.
    virtual uint8_t LimitsVerdict(uint8_t targetVerdict) = 0;
    // After each file treated (groupEnd false) and after each group (true):
    // whether every limit that takes part holds now, given whether the
    // space target holds by the core's count, so that the run may stop.
    virtual bool LimitsHold(bool targetHoldsByCount, bool groupEnd) = 0;
    // Whether every limit but the space target holds by the run's count
    // (true where none is asked), for a run that measures its target on
    // the disk after a group.
    virtual bool LimitsBesideTargetHold() = 0;
    // Before a file that would be treated is listed: whether the brake
    // stops the run before it (counted: what the file counts).
    virtual bool BrakeStops(const SearchEntry& entry, ByteCount counted, bool firstOfGroup) = 0;
    // Whether the limits hold as measured once the run has done its work,
    // given the core's own judgement of the space target in note.
    virtual bool LimitsReached(const TargetCheckNote& note) = 0;
    // The n-th line (from 0) of what the limits say at that stage of the
    // report; false past the last (none at all where no limit was asked).
    virtual bool LimitLine(LimitStage stage, uint16_t n, Text& line) = 0;
    // The final line's words for that finish code where the limits have
    // words of their own (count: the files processed; keep: nothing was
    // erased); false where the core's own words stand.
    virtual bool LimitWords(uint8_t code, FileCount count, bool keep, Text& words) = 0;

protected:
    ~HostedPlatform() = default;
};

// The platform the core holds.
using CorePlatform = std::conditional_t<kHostedBuild, HostedPlatform, Platform>;

// ---- What the core asks, answered by the type of platform it holds ----

// The fields of a stamp: unpacked from a DOS stamp, or local time.
inline FileStamp StampFieldsOf(Platform&, uint32_t packed) { return UnpackStamp(packed); }
inline FileStamp StampFieldsOf(HostedPlatform& os, int64_t seconds) { return os.LocalStamp(seconds); }

// The free space once a target was counted as met: DOS has no more to say
// than its free-space answer.
inline ByteCount MeasureFreeBytes(Platform& os, ByteCount) { return os.DriveFreeBytes(); }
inline ByteCount MeasureFreeBytes(HostedPlatform& os, ByteCount wanted) { return os.MeasuredFreeBytes(wanted); }

// A file kept out just before its treatment: never on DOS.
inline bool KeptOutNow(Platform&, const SearchEntry&) { return false; }
inline bool KeptOutNow(HostedPlatform& os, const SearchEntry& e) { return os.KeptOutNow(e); }
inline void KeptOutSoon(Platform&) {}
inline void KeptOutSoon(HostedPlatform& os) { os.KeptOutSoon(); }

// Files whose freed space only the file system can tell: never on DOS.
inline bool SharedBlocksErased(Platform&) { return false; }
inline bool SharedBlocksErased(HostedPlatform& os) { return os.SharedBlocksErased(); }

// The notes of the report: nothing on DOS.
inline void Note(Platform&, const SummaryNote&) {}
inline void Note(HostedPlatform& os, const SummaryNote& n) { os.NoteSummary(n); }
inline void Note(Platform&, const TargetNote&) {}
inline void Note(HostedPlatform& os, const TargetNote& n) { os.NoteTarget(n); }
inline void Note(Platform&, const SearchEntry&, const FileNote&) {}
inline void Note(HostedPlatform& os, const SearchEntry& e, const FileNote& n) { os.NoteFile(e, n); }
inline void HoldNote(Platform&, const SearchEntry&, const FileNote&) {}
inline void HoldNote(HostedPlatform& os, const SearchEntry& e, const FileNote& n) { os.HoldFileNote(e, n); }
inline void Note(Platform&, const TargetCheckNote&) {}
inline void Note(HostedPlatform& os, const TargetCheckNote& n) { os.NoteTargetCheck(n); }
inline void Note(Platform&, const EndNote&) {}
inline void Note(HostedPlatform& os, const EndNote& n) { os.NoteEnd(n); }

// The limits (HostedPlatform): a DOS-sized build has only its space target.
// Whether the platform's limits give the refusals before a run (taking the
// space target's own verdict), in place of the core's checks.
constexpr bool LimitsRefuse(const Platform&) { return false; }
constexpr bool LimitsRefuse(const HostedPlatform&) { return true; }
inline uint8_t LimitsVerdict(Platform&, uint8_t targetVerdict) { return targetVerdict; }
inline uint8_t LimitsVerdict(HostedPlatform& os, uint8_t targetVerdict) { return os.LimitsVerdict(targetVerdict); }
inline bool LimitsHold(Platform&, bool targetHoldsByCount, bool groupEnd) { return targetHoldsByCount && !groupEnd; }
inline bool LimitsHold(HostedPlatform& os, bool targetHoldsByCount, bool groupEnd) {
    return os.LimitsHold(targetHoldsByCount, groupEnd);
}
inline bool LimitsBesideTargetHold(Platform&) { return true; }
inline bool LimitsBesideTargetHold(HostedPlatform& os) { return os.LimitsBesideTargetHold(); }
inline bool BrakeStops(Platform&, const SearchEntry&, ByteCount, bool) { return false; }
inline bool BrakeStops(HostedPlatform& os, const SearchEntry& e, ByteCount counted, bool firstOfGroup) {
    return os.BrakeStops(e, counted, firstOfGroup);
}
inline bool LimitsReached(Platform&, const TargetCheckNote& n) { return n.Reached; }
inline bool LimitsReached(HostedPlatform& os, const TargetCheckNote& n) { return os.LimitsReached(n); }
inline bool LimitLine(Platform&, LimitStage, uint16_t, Text&) { return false; }
inline bool LimitLine(HostedPlatform& os, LimitStage stage, uint16_t n, Text& line) {
    return os.LimitLine(stage, n, line);
}
inline bool LimitWords(Platform&, uint8_t, FileCount, bool, Text&) { return false; }
inline bool LimitWords(HostedPlatform& os, uint8_t code, FileCount count, bool keep, Text& words) {
    return os.LimitWords(code, count, keep, words);
}

}  // namespace kova

#endif
