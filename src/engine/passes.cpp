// The oldest-first loop (see passes.h).
#include "engine/passes.h"

#include "console/keys.h"
#include "console/number_text.h"
#include "console/output.h"
#include "disk/attr_bits.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "engine/day_number.h"
#include "engine/engine_state.h"
#include "engine/prepare_run.h"
#include "run/finish.h"
#include "run/modes.h"

namespace kova {
namespace {

struct Engine {
    Program& p;
    EngineState s;
};

// "KOVA.EXE", and in the preview modes every marked entry, are passed over
// by both passes as if absent.
bool PassedOver(const Engine& en, const SearchEntry& e) {
    if (e.Name.Is(kOwnFileName)) return true;
    if (!InModeSet(ModeSet::Preview, en.p.ModeChar)) return false;
    uint8_t attr = e.Attr;
    return AttrBitOp(attr, kArchiveBit, AttrBitAction::Test);
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
           a.Min == b.Min && a.Sec == b.Sec;
}

// The smallest day number strictly between LowerBound and Candidate; of
// equal ones the first in search order wins.
void SelectionPass(Engine& en) {
    SearchEntry e;
    en.p.os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    while (en.p.os.LastDosError() == kDosOk) {
        if (!PassedOver(en, e)) {
            const FileStamp st = UnpackStamp(e.Time);
            const double day =
                DayNumber(static_cast<int16_t>(st.Year), static_cast<int16_t>(st.Month),
                          static_cast<int16_t>(st.Day), static_cast<int16_t>(st.Hour),
                          static_cast<int16_t>(st.Min), static_cast<int16_t>(st.Sec));
            if (day > en.s.LowerBound && day < en.s.Candidate) {
                en.s.Candidate = day;
                en.s.GroupStamp = st;
            }
        }
        en.p.os.FindNextEntry(e);
    }
}

[[noreturn]] void EndRun(Engine& en) {
    if (en.s.DeletedCount == 0) Finish(en.p, kFinishNothingDeleted, "", 0);
    Finish(en.p, kFinishDone, "", en.s.DeletedCount);
}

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

// Sets the would-be-deleted mark. A failed read or write, or a mark that
// does not hold when read back (some emulated drives accept the request and
// change nothing), ends the run: an unmarked file would be found and counted
// again by the next cycle, and with empty files the run would never end.
void MarkFile(Engine& en, const SearchEntry& e) {
    Platform& os = en.p.os;
    uint16_t attr = os.GetAttributes(e.Name);
    if (os.LastDosError() != kDosOk) Finish(en.p, kFinishNotDeleted, e.Name, 0);
    AttrBitOp(attr, kArchiveBit, AttrBitAction::Set);
    os.SetAttributes(e.Name, attr);
    if (os.LastDosError() != kDosOk) Finish(en.p, kFinishNotDeleted, e.Name, 0);
    uint16_t check = os.GetAttributes(e.Name);
    if (os.LastDosError() != kDosOk || !AttrBitOp(check, kArchiveBit, AttrBitAction::Test))
        Finish(en.p, kFinishNotDeleted, e.Name, 0);
}

// The access test, then erase, mark or nothing by mode. A failed close is
// taken at once like the open: left for later it would surface at the next
// erase or open test and report an erased file as not deleted, or name the
// wrong file.
void Process(Engine& en, const SearchEntry& e, ByteCount rounded) {
    Program& p = en.p;
    const FileHandle file = p.os.OpenExisting(e.Name);
    if (p.os.TakeIoResult() != kDosOk) Finish(p, kFinishNotDeleted, e.Name, 0);
    p.os.CloseFile(file);
    if (p.os.TakeIoResult() != kDosOk) Finish(p, kFinishNotDeleted, e.Name, 0);
    if (!InModeSet(ModeSet::Keep, p.ModeChar)) {
        p.os.EraseFile(e.Name);
        if (p.os.TakeIoResult() != kDosOk) Finish(p, kFinishNotDeleted, e.Name, 0);
    } else if (InModeSet(ModeSet::Preview, p.ModeChar)) {
        MarkFile(en, e);
    }
    en.s.FreedBytes = SaturatingAdd(en.s.FreedBytes, rounded);
    const char* words = " - ";
    if (p.ModeChar == '?') words = " - NOT ";
    if (InModeSet(ModeSet::Preview, p.ModeChar)) words = " - would be ";
    WriteOut(p, words, true);
    Text t("deleted (");
    t.Append(LongToText(en.s.FreedBytes)).Append(").");
    WriteLineOut(p, t, true);
    ++en.s.DeletedCount;
}

void TreatFile(Engine& en, const SearchEntry& e, bool firstOfGroup) {
    Program& p = en.p;
    if (firstOfGroup && en.s.FirstCycle) WriteLineOut(p, "", true);
    const ByteCount rounded = RoundUpToCluster(p.ClusterSize, e.Size);
    en.s.RunningTotal = SaturatingAdd(en.s.RunningTotal, rounded);
    WriteOut(p, ListingLine(en, e, rounded), true);
    en.s.NotedColumn = p.os.CursorColumn();
    const uint8_t row = p.os.CursorRow();
    // On the bottom row the prompt's line end scrolls the listing up one.
    en.s.NotedRow = row == kPageRow ? kPageRow - 1 : row;
    if (p.ModeChar == '@') AskPerFile(en, e);
    if (InModeSet(ModeSet::Auto, p.ModeChar) || UpperCaseChar(en.s.Answer) == 'Y')
        Process(en, e, rounded);
    else
        WriteLineOut(p, " - NOT deleted.", true);
    if (en.s.Answer == kKeyEsc) Finish(p, kFinishDone, "", en.s.DeletedCount);
}

// Ends the run once the space target is met, inside a group if need be.
void TargetTest(Engine& en) {
    Program& p = en.p;
    if (!InModeSet(ModeSet::Target, p.ModeChar) || en.s.FreedBytes < p.TargetBytes) return;
    WriteLineOut(p, "", true);
    Text t(">>> ");
    t.Append(LongToText(en.s.FreedBytes));
    t.Append(InModeSet(ModeSet::Freeing, p.ModeChar) ? " bytes have been freed."
                                                     : " bytes could have been freed.");
    WriteLineOut(p, t, true);
    EndRun(en);
}

void ProcessingPass(Engine& en) {
    Program& p = en.p;
    bool firstOfGroup = true;
    SearchEntry e;
    p.os.FindFirstEntry(p.FileMask, kMaskOrdinaryFiles, e);
    while (p.os.LastDosError() == kDosOk) {
        if (!PassedOver(en, e)) {
            if (SameStamp(UnpackStamp(e.Time), en.s.GroupStamp)) {
                TreatFile(en, e, firstOfGroup);
                firstOfGroup = false;
            }
            TargetTest(en);
            // A run that reaches the largest count ends as if its pass
            // were complete.
            if (en.s.DeletedCount == kMaxDeletedCount)
                Finish(p, kFinishDone, "", en.s.DeletedCount);
        }
        p.os.FindNextEntry(e);
    }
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
    if (key.Code != kKeyEnter) EndRun(en);
}

void AfterProcessing(Engine& en) {
    const char mode = en.p.ModeChar;
    if (mode == '!') EndRun(en);
    if (mode == '?') ContinuePrompt(en);
    // In "?" and "@" the group stays in the directory unmarked, so the bound
    // moves past it; in the other modes it has left the search.
    if (mode == '?' || mode == '@') en.s.LowerBound = en.s.Candidate;
    en.s.FirstCycle = false;
}

}  // namespace

void RunEngine(Program& p) {
    Engine en{p, EngineState{}};
    PrepareRun(p);
    for (;;) {
        en.s.Candidate = kDayCeiling;
        SelectionPass(en);
        if (en.s.Candidate == kDayCeiling)
            Finish(p, kFinishDone, "", en.s.DeletedCount);
        ProcessingPass(en);
        AfterProcessing(en);
    }
}

}  // namespace kova
