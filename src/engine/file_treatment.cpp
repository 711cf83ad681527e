// What every file and group of the loop goes through (see engine.h).
#include "base/finish.h"
#include "console/keys.h"
#include "console/number_text.h"
#include "console/output.h"
#include "disk/attr_bits.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "engine/engine.h"

namespace kova {
namespace {

Text ListingLine(const Engine& en, const SearchEntry& e, ByteCount rounded) {
    const FileStamp& g = en.s.GroupStamp;
    Text t(" - ");
    t.Append(e.Name).Append(' ').Append(LongToText(rounded)).Append(' ');
    t.Append(LongToText(en.s.RunningTotal)).Append(" (");
    t.Append(LongToText(g.Year)).Append('-').Append(LongToText(g.Month)).Append('-');
    t.Append(LongToText(g.Day)).Append(") [");
    t.Append(LongToText(g.Hour)).Append(':').Append(LongToText(g.Min)).Append(':');
    t.Append(LongToText(g.Sec)).Append(']');
    return t;
}

// The "@" prompt: waits for Y, N or Esc (either case, no extended key),
// then removes itself and puts the cursor back behind the listing line.
// Where the build says so, every key already waiting is dropped first:
// only a key pressed once the file is shown may erase it.
void AskPerFile(Engine& en, const SearchEntry& e) {
    Platform& os = en.p.os;
    WriteLineOut(en.p, "", true);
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
    if (!p.Mode->Keep) {
        p.os.EraseFile(e.Name);
        if (p.os.TakeIoResult() != kDosOk) Finish(p, kFinishNotDeleted, e.Name, 0);
    } else if (p.Mode->Preview) {
        MarkFile(en, e, position);
    }
    en.s.FreedBytes = SaturatingAdd(en.s.FreedBytes, rounded);
    WriteOut(p, p.Mode->ResultWords, true);
    Text t("deleted (");
    t.Append(LongToText(en.s.FreedBytes)).Append(").");
    WriteLineOut(p, t, true);
    ++en.s.DeletedCount;
}

// "?": Enter goes on to the next newer group, any other key ends the run.
void ContinuePrompt(Engine& en) {
    Program& p = en.p;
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

}  // namespace

bool PassedOver(const Engine& en, const SearchEntry& e, uint32_t position) {
    if (!IsOrdinaryFile(e.Attr) || e.Name.Is(kOwnFileName)) return true;
    return en.p.Mode->Preview && en.marks != nullptr && en.marks->Marked(position);
}

bool TreatFile(Engine& en, const SearchEntry& e, uint32_t position, bool firstOfGroup) {
    Program& p = en.p;
    if (firstOfGroup && en.s.FirstCycle) WriteLineOut(p, "", true);
    const ByteCount rounded = RoundUpToCluster(p.ClusterSize, e.Size);
    en.s.RunningTotal = SaturatingAdd(en.s.RunningTotal, rounded);
    WriteOut(p, ListingLine(en, e, rounded), true);
    en.s.NotedColumn = p.os.CursorColumn();
    const uint8_t row = p.os.CursorRow();
    // On the bottom row the prompt's line end scrolls the listing up one.
    en.s.NotedRow = row == kPageRow ? kPageRow - 1 : row;
    if (p.Mode->AsksPerFile) AskPerFile(en, e);
    const bool processed = p.Mode->Auto || UpperCaseChar(en.s.Answer) == 'Y';
    if (processed)
        Process(en, e, position, rounded);
    else
        WriteLineOut(p, " - NOT deleted.", true);
    if (en.s.Answer == kKeyEsc) EndRunWithCount(en);
    return processed;
}

void AfterEntry(Engine& en) {
    Program& p = en.p;
    if (p.Mode->Target != TargetKind::None && en.s.FreedBytes >= p.TargetBytes) {
        WriteLineOut(p, "", true);
        Text t(">>> ");
        t.Append(LongToText(en.s.FreedBytes));
        t.Append(p.Mode->Freeing ? " bytes have been freed." : " bytes could have been freed.");
        WriteLineOut(p, t, true);
        EndRunOrNothingDeleted(en);
    }
    // A run that reaches the largest count ends as if its pass were
    // complete.
    if (en.s.DeletedCount == kMaxDeletedCount) EndRunWithCount(en);
}

void AfterGroup(Engine& en) {
    const ModeTraits& m = *en.p.Mode;
    if (!m.Repeat && !m.ContinuePrompt) EndRunOrNothingDeleted(en);  // "!"
    if (m.ContinuePrompt) ContinuePrompt(en);
    if (m.BoundMovesPast) en.s.LowerBound = en.s.Candidate;
    en.s.FirstCycle = false;
}

void EndRunOrNothingDeleted(Engine& en) {
    if (en.s.DeletedCount == 0) Finish(en.p, kFinishNothingDeleted);
    Finish(en.p, kFinishDone, en.s.DeletedCount);
}

void EndRunWithCount(Engine& en) { Finish(en.p, kFinishDone, en.s.DeletedCount); }

}  // namespace kova
