// What every file and group of the loop goes through (see engine.h).
#include "console/final_report.h"
#include "console/keys.h"
#include "console/number_text.h"
#include "console/output.h"
#include "disk/attr_bits.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "engine/engine.h"
#include "engine/limit_lines.h"

namespace kova {
namespace {

// A field of the stamp, at least kStampFieldDigits wide (the year four).
void AppendField(Text& t, ByteCount value, uint8_t digits) {
    const NumberText n = LongToText(value);
    for (uint8_t i = static_cast<uint8_t>(n.len); i < digits; ++i) t.Append('0');
    t.Append(n);
}

// Three fields of the stamp with a separator between them.
void AppendThree(Text& t, ByteCount a, ByteCount b, ByteCount c, char between, uint8_t firstDigits) {
    constexpr uint8_t w = kStampFieldDigits;
    AppendField(t, a, firstDigits);
    t.Append(between);
    AppendField(t, b, w);
    t.Append(between);
    AppendField(t, c, w);
}

Text ListingLine(const Engine& en, const SearchEntry& e, ByteCount rounded) {
    const FileStamp& g = en.s.GroupStamp;
    constexpr uint8_t yearDigits = kStampFieldDigits == 0 ? 0 : 4;
    Text t(" - ");
    t.Append(e.Name).Append(' ').Append(LongToText(rounded)).Append(' ');
    t.Append(LongToText(en.s.RunningTotal)).Append(" (");
    AppendThree(t, g.Year, g.Month, g.Day, '-', yearDigits);
    t.Append(") [");
    AppendThree(t, g.Hour, g.Min, g.Sec, ':', kStampFieldDigits);
    t.Append(']');
    return t;
}

FileNote NoteOf(const Engine& en, ByteCount rounded, ByteCount freed, FileFate fate) {
    FileNote n;
    n.Group = en.s.Group;
    n.Counted = rounded;
    n.Listed = en.s.RunningTotal;
    n.Freed = freed;
    n.Fate = fate;
    return n;
}

void NoteFile(Engine& en, const SearchEntry& e, ByteCount rounded, FileFate fate) {
    Note(en.p.os, e, NoteOf(en, rounded, en.s.FreedBytes, fate));
}

// "q" at a page pause ends the run before anything waits for a key.
void EndAtPageStop(Engine& en) {
    if (kPageStops && en.p.PageStop) EndRunWithCount(en);
}

// The "@" prompt: waits for Y, N or Esc (either case, no extended key),
// then removes itself and puts the cursor back behind the listing line.
// Where the build says so, every key already waiting is dropped first:
// only a key pressed once the file is shown may erase it.
void AskPerFile(Engine& en, const SearchEntry& e) {
    Platform& os = en.p.os;
    WriteLineOut(en.p, "", true);
    EndAtPageStop(en);
    Text prompt(">>> Delete file \"");
    prompt.Append(e.Name).Append("\" [Y/N/Esc]? ");
    WriteOut(en.p, prompt, false);
    if (kPromptTakesOnlyNewKeys) os.DiscardKeys();
    for (;;) {
        const Key key = ReadKeyExt(en.p);
        en.s.Answer = key.Code;
        const char up = UpperCaseChar(key.Code);
        if (!key.Extended && (up == 'Y' || up == 'N' || up == kKeyEsc)) break;
    }
    os.MoveCursor(1, os.CursorRow());
    os.ClearToLineEnd();
    os.MoveCursor(en.s.NotedColumn, en.s.NotedRow);
}

// The would-be-deleted mark, where the walk keeps no list: a file not
// passed over from now on would be listed twice, and with empty files the
// run would never end. Past what the run can keep, the run ends at it.
void MarkFile(Engine& en, const SearchEntry& e, uint32_t position) {
    if (en.marks != nullptr && !en.marks->Remember(position)) Finish(en.p, kFinishNotDeleted, e.Name, 0);
}

FileFate FateOfProcessed(const ModeTraits& m) {
    if (!m.Keep) return FileFate::Deleted;
    return m.Preview ? FileFate::WouldBeDeleted : FileFate::Listed;
}

// The access test, then erase, mark or nothing by mode. A read-only file
// fails the test as DOS fails its open, without asking the drive: some
// drivers open and erase such a file for writing all the same. A failed
// close is taken at once like the open: left for later it would surface at
// the next erase or open test and report an erased file as not deleted, or
// name the wrong file.
void Process(Engine& en, const SearchEntry& e, uint32_t position, ByteCount rounded) {
    Program& p = en.p;
    if ((e.Attr & kAttrReadOnly) != 0) Finish(p, kFinishNotDeleted, e.Name, 0);
    const FileHandle file = p.os.OpenExisting(e.Name);
    if (p.os.TakeIoResult() != kDosOk) Finish(p, kFinishNotDeleted, e.Name, 0);
    p.os.CloseFile(file);
    if (p.os.TakeIoResult() != kDosOk) Finish(p, kFinishNotDeleted, e.Name, 0);
    const ByteCount freed = SaturatingAdd(en.s.FreedBytes, rounded);
    Text words(p.Mode->ResultWords);
    words.Append("deleted (").Append(LongToText(freed)).Append(").");
    if (!p.Mode->Keep) {
        // The page pause comes before the erase, and a break waits from
        // the erase until its words are written: no file goes without them.
        PageCheck(p);
        p.os.HoldBreaks(&words);
        HoldNote(p.os, e, NoteOf(en, rounded, freed, FateOfProcessed(*p.Mode)));
        p.os.EraseFile(e.Name);
        if (p.os.TakeIoResult() != kDosOk) {
            p.os.HoldBreaks(nullptr);
            Finish(p, kFinishNotDeleted, e.Name, 0);
        }
    } else if (p.Mode->Preview) {
        MarkFile(en, e, position);
    }
    en.s.FreedBytes = freed;
    WriteLineOut(p, words, true);
    if (!p.Mode->Keep) p.os.HoldBreaks(nullptr);
    ++en.s.DeletedCount;
    NoteFile(en, e, rounded, FateOfProcessed(*p.Mode));
}

// "?": Enter goes on to the next newer group, any other key ends the run.
// Where the build lists every group when the report goes to no terminal,
// nobody is asked there.
void ContinuePrompt(Engine& en) {
    Program& p = en.p;
    if (kListsWhenRedirected && OutputRedirected(p)) return;
    if (kPageStops) PageCheck(p);
    EndAtPageStop(en);
    WriteOut(p, ">>> Press return to continue preview : ", true);
    Key key;
    do {
        key = ReadKeyExt(p);
        en.s.Answer = key.Code;
    } while (key.Extended);
    p.os.MoveCursor(1, p.os.CursorRow());
    p.os.ClearToLineEnd();
    if (key.Code != kKeyEnter) EndRunOrNothingDeleted(en);
}

// Where "q" at a page pause stops the run, the pause a listing line would
// bring is taken first, so that a file the user stopped at is neither
// listed nor treated.
void StopAtPageRequest(Engine& en) {
    if (!kPageStops) return;
    PageCheck(en.p);
    EndAtPageStop(en);
}

void WriteFreedLine(Engine& en) {
    WriteLineOut(en.p, "", true);
    Text t(">>> ");
    t.Append(LongToText(en.s.FreedBytes));
    t.Append(en.p.Mode->Freeing ? " bytes have been freed." : " bytes could have been freed.");
    WriteLineOut(en.p, t, true);
}

// The target was not met, by count or on the disk: the figures, and the
// end that says so.
// Where the platform's limits have said what was reached, their lines
// stand for the figures.
[[noreturn]] void TargetNotReached(Engine& en, ByteCount measured, bool limitsTold) {
    Program& p = en.p;
    if (limitsTold) Finish(p, kFinishTargetNotReached, en.s.DeletedCount);
    Text t(">>> ");
    t.Append(LongToText(p.AskedBytes)).Append(" bytes asked, ").Append(LongToText(en.s.FreedBytes));
    if (p.Mode->Freeing)
        t.Append(" counted as freed, ").Append(LongToText(measured)).Append(" free now.");
    else
        t.Append(" could be freed.");
    WriteLineOut(p, t, true);
    Finish(p, kFinishTargetNotReached, en.s.DeletedCount);
}

// What the file system says once the run counts its target as met: an
// erased file that another process holds open, blocks that only root may
// use, or extents that another file shares give nothing back, and the run
// must not claim otherwise. A preview cannot measure and takes its count.
TargetCheckNote MeasureAtEnd(Engine& en, bool metByCount) {
    Program& p = en.p;
    TargetCheckNote n;
    n.Asked = p.AskedBytes;
    n.Counted = en.s.FreedBytes;
    n.Reached = metByCount;
    if (p.Mode->Freeing) {
        n.Measured = MeasureFreeBytes(p.os, p.AskedBytes);
        if (n.Measured >= 0 && n.Measured < p.AskedBytes) n.Reached = false;
    }
    n.Reached = LimitsReached(p.os, n);
    return n;
}

// The check at the target's end: 14 where the disk does not confirm it.
void CheckTargetOnDisk(Engine& en, bool metByCount) {
    Program& p = en.p;
    const TargetCheckNote n = MeasureAtEnd(en, metByCount);
    Note(p.os, n);
    const bool limitsTold = WriteLimitLines(p.os, p, LimitStage::End);
    if (!n.Reached) TargetNotReached(en, n.Measured, limitsTold);
}

// The target is met: the figures, the check on the disk, the end.
[[noreturn]] void EndAtTarget(Engine& en) {
    WriteFreedLine(en);
    if (kTargetsChecked) CheckTargetOnDisk(en, true);
    EndRunOrNothingDeleted(en);
}

bool TargetHoldsByCount(const Engine& en) { return en.s.FreedBytes >= en.p.TargetBytes; }

// The platform's brake stops the run before the file it would pass; the
// limits are measured as at any other end, so that the report says how far
// the run got.
[[noreturn]] void EndByBrake(Engine& en) {
    if (en.s.FreedBytes > 0) WriteFreedLine(en);
    if (kTargetsChecked) {
        MeasureAtEnd(en, TargetHoldsByCount(en));
        WriteLimitLines(en.p.os, en.p, LimitStage::End);
    }
    WriteLimitLines(en.p.os, en.p, LimitStage::Brake);
    Finish(en.p, kFinishBrake, en.s.DeletedCount);
}

// Files that shared their blocks count as freeing nothing, yet the last of
// the copies frees them all: where such files went, the disk is asked
// after each group whether the target holds already.
void EndWhereTheDiskSaysTheTargetHolds(Engine& en) {
    Program& p = en.p;
    if (!kTargetsChecked || !SharedBlocksErased(p.os)) return;
    // The platform's other limits hold by their own count, or this is no
    // end.
    if (!LimitsBesideTargetHold(p.os)) return;
    const ByteCount measured = MeasureFreeBytes(p.os, p.AskedBytes);
    if (measured < 0 || measured < p.AskedBytes) return;
    // What came back is what the disk says, not the files' count.
    const ByteCount cameBack = SaturatingSub(measured, p.FreeBytes);
    if (cameBack > en.s.FreedBytes) en.s.FreedBytes = cameBack;
    WriteFreedLine(en);
    CheckTargetOnDisk(en, true);
    EndRunOrNothingDeleted(en);
}

}  // namespace

bool PassedOver(const Engine& en, const SearchEntry& e, uint32_t position) {
    if (!IsOrdinaryFile(e.Attr) || e.Name.Is(kReservedName)) return true;
    return en.p.Mode->Preview && en.marks != nullptr && en.marks->Marked(position);
}

void BeginGroup(Engine& en, StampValue time) {
    en.s.GroupTime = time;
    en.s.GroupStamp = StampFieldsOf(en.p.os, time);
    ++en.s.Group;
    en.s.GroupListed = false;
}

Treated TreatFile(Engine& en, const SearchEntry& e, uint32_t position, bool firstOfGroup) {
    Program& p = en.p;
    const bool onlyLists = p.Mode->Keep && !p.Mode->Preview;
    if (!onlyLists && KeptOutNow(p.os, e)) return Treated::KeptOut;
    en.s.GroupListed = true;
    if (firstOfGroup && en.s.FirstCycle) WriteLineOut(p, "", true);
    StopAtPageRequest(en);
    const ByteCount rounded = RoundUpToCluster(p.ClusterSize, e.Size);
    if (p.Mode->Auto && BrakeStops(p.os, e, rounded, firstOfGroup)) EndByBrake(en);
    en.s.RunningTotal = SaturatingAdd(en.s.RunningTotal, rounded);
    WriteOut(p, ListingLine(en, e, rounded), true);
    en.s.NotedColumn = p.os.CursorColumn();
    const uint8_t row = p.os.CursorRow();
    // On the bottom row the prompt's line end scrolls the listing up one.
    en.s.NotedRow = row == kPageRow ? kPageRow - 1 : row;
    if (p.Mode->AsksPerFile) AskPerFile(en, e);
    const bool processed = p.Mode->Auto || UpperCaseChar(en.s.Answer) == 'Y';
    if (processed) {
        Process(en, e, position, rounded);
    } else {
        WriteLineOut(p, " - NOT deleted.", true);
        NoteFile(en, e, rounded, FileFate::Kept);
    }
    if (en.s.Answer == kKeyEsc) EndRunWithCount(en);
    return processed ? Treated::Processed : Treated::Kept;
}

void AfterEntry(Engine& en) {
    Program& p = en.p;
    if (p.Mode->Target != TargetKind::None && LimitsHold(p.os, TargetHoldsByCount(en), false)) EndAtTarget(en);
    // A run that reaches the largest count ends as if its pass were
    // complete.
    if (en.s.DeletedCount == kMaxDeletedCount) EndRunWithCount(en);
}

void AfterGroup(Engine& en) {
    const ModeTraits& m = *en.p.Mode;
    // A group whose every file was kept out at its turn was never one: the
    // next older-than-all group stands in its place.
    if (kKeptOutAtTurn && !en.s.GroupListed) {
        --en.s.Group;
        return;
    }
    if (m.Freeing && m.Target != TargetKind::None) EndWhereTheDiskSaysTheTargetHolds(en);
    // Where the platform's limits keep a group whole, they are asked once
    // it is.
    if (m.Target != TargetKind::None && LimitsHold(en.p.os, TargetHoldsByCount(en), true)) EndAtTarget(en);
    if (!m.Repeat && !m.ContinuePrompt) EndRunOrNothingDeleted(en);  // "!"
    if (m.ContinuePrompt) ContinuePrompt(en);
    if (m.BoundMovesPast) {
        en.s.LowerBound = en.s.Candidate;
        en.s.BoundSet = true;
    }
    en.s.FirstCycle = false;
}

void EndRunOrNothingDeleted(Engine& en) {
    if (en.s.DeletedCount == 0) Finish(en.p, kFinishNothingDeleted);
    Finish(en.p, kFinishDone, en.s.DeletedCount);
}

void EndRunWithCount(Engine& en) { Finish(en.p, kFinishDone, en.s.DeletedCount); }

void EndRunNoGroupLeft(Engine& en) {
    if (kTargetsChecked && en.p.Mode->Target != TargetKind::None) {
        if (en.s.FreedBytes > 0) WriteFreedLine(en);
        CheckTargetOnDisk(en, false);
    }
    EndRunWithCount(en);
}

}  // namespace kova
