// The final report (see final_report.h).
#include "console/final_report.h"

#include "console/number_text.h"
#include "console/output.h"
#include "base/wording.h"

namespace kova {
namespace {

Text Quoted(const char* before, const Text* name, const char* after) {
    Text t(before);
    t.Append('"');
    if (name != nullptr) t.Append(*name);
    return t.Append('"').Append(after);
}

// Each write of the final report in a frame of its own, so that no two of
// its texts are on the stack at once (the DOS program has 8 KiB of stack
// in all).
// Where every line pages, its empty line takes the page check as a report
// line does, so that no line scrolls away unread before the last.
[[gnu::noinline]] void OpenFinalReport(Program& p) {
    if (kEveryLinePages) PageCheck(p);
    p.os.ConsoleWriteLine("");
}

// The words of a hosted platform's limits (hosted_platform.h) where they
// have their own for the code, else the code's own.
[[maybe_unused]] Text OutcomeMessage(Platform&, const Program& p, FinishCode code, const Text* name, FileCount count) {
    return FinishMessage(p, code, name, count);
}
[[maybe_unused]] Text OutcomeMessage(HostedPlatform& os, const Program& p, FinishCode code, const Text* name,
                                     FileCount count) {
    Text words;
    if (LimitWords(os, code, count, p.Mode->Keep, words)) return words;
    return FinishMessage(p, code, name, count);
}

[[gnu::noinline]] void WriteOutcome(Program& p, FinishCode code, const Text* name, FileCount count) {
    WriteOut(p, OutcomeMessage(p.os, p, code, name, count), true);
}

[[gnu::noinline]] void WriteBracketedCode(Program& p, FinishCode code) {
    Text bracket("[");
    bracket.Append(LongToText(code)).Append("].");
    WriteLineOut(p, bracket, true);
}

// A hosted platform learns the outcome before its text is written, and
// ends a report line that was left open (a file that could not be deleted);
// DOS learns nothing, and the program carries no copy of the message.
[[maybe_unused]] void NoteOutcome(Platform&, const Program&, FinishCode, const Text*, FileCount) {}
[[maybe_unused, gnu::noinline]] void NoteOutcome(HostedPlatform& os, const Program& p, FinishCode code,
                                                 const Text* name, FileCount count) {
    const Text message = OutcomeMessage(os, p, code, name, count);
    EndNote n;
    n.Code = code;
    n.Message = &message;
    n.Count = count;
    Note(os, n);
}

// The lines a hosted platform adds before the final report (what it kept
// out as the run went); none on DOS.
[[maybe_unused]] void WriteEndRemarks(Platform&, Program&) {}
[[maybe_unused, gnu::noinline]] void WriteEndRemarks(HostedPlatform& os, Program& p) {
    Text t;
    for (uint8_t n = 0; os.EndRemark(n, t); ++n) WriteLineOut(p, t, true);
}

[[noreturn]] void FinishWith(Program& p, FinishCode code, const Text* name, FileCount count) {
    NoteOutcome(p.os, p, code, name, count);
    WriteEndRemarks(p.os, p);
    OpenFinalReport(p);
    WriteOutcome(p, code, name, count);
    WriteBracketedCode(p, code);
    EndProcess(p.os, code);
}

}  // namespace

Text FinishMessage(const Program& p, FinishCode code, const Text* name, FileCount count) {
    switch (code) {
        case kFinishDone: {
            Text t(">>> ");
            t.Append(LongToText(count));
            t.Append(p.Mode->Keep ? " file(s) could have been deleted " : " file(s) deleted ");
            return t;
        }
        case kFinishTargetNotReached: {
            Text t(">>> ");
            t.Append(LongToText(count));
            t.Append(p.Mode->Keep ? " file(s) could have been deleted" : " file(s) deleted");
            return t.Append(", target not reached ");
        }
        case kFinishNothingDeleted: return ">>> No file deleted ";
        case kFinishEnoughSpace: return ">>> Enough free space in disk, no file deleted ";
        case kFinishBadSpace: return ">>> Error in space specification ";
        case kFinishBadFile: return Quoted(">>> Error in file ", name, " ");
        case kFinishParameterCount: return ">>> Error in number of parameters ";
        case kFinishFirstParameter: return ">>> Error in first parameter ";
        case kFinishSecondParameter: return ">>> Error in second parameter ";
        case kFinishLargerThanDisk: return ">>> Error: requested space larger than disk size ";
        case kFinishLargerThanDirectory:
            return ">>> Error: requested space larger than directory size ";
        case kFinishNotDeleted:
            return Quoted(">>> Unknown error: file ", name, " could not be deleted ");
        case kFinishRedirected: return kWords.RedirectedText;
        case kFinishWrongName:
            return Quoted(">>> Error: the name of ", name, " must be \"KOVA.EXE\" ");
        default: return "";
    }
}

void Finish(Program& p, FinishCode code, const Text& name, FileCount count) { FinishWith(p, code, &name, count); }

void Finish(Program& p, FinishCode code, FileCount count) { FinishWith(p, code, nullptr, count); }

}  // namespace kova
