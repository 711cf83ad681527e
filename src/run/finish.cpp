// The final report (see finish.h).
#include "run/finish.h"

#include "console/number_text.h"
#include "console/output.h"
#include "disk/directory_total.h"

namespace kova {
namespace {

// Turns a finish code into the closing message and ends the process with that same code. Finish
// first sums the directory, then writes an empty line, the message and the code in brackets, and
// hands the code to EndProcess, so the printed number and the exit code agree. Quoted builds the
// messages that carry a file name.
Text Quoted(const char* before, const Text& name, const char* after) {
    Text t(before);
    t.Append('"').Append(name).Append('"').Append(after);
    return t;
}

}  // namespace

// Each message ends in a blank because Finish puts the bracketed code on the same line. Only the
// three Quoted cases read name and only kFinishDone reads count; a code without a case gives an
// empty text, which leaves the bracket alone on the line.
Text FinishMessage(const Program& p, FinishCode code, const Text& name, FileCount count) {
    switch (code) {
        case kFinishDone: {
            Text t(">>> ");
            t.Append(LongToText(count));
            t.Append(p.Mode->Keep ? " file(s) could have been deleted " : " file(s) deleted ");
            return t;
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
        case kFinishRedirected:
            return ">>> Error: output cannot be redirected with parameters \"?\" or \"@\" ";
        case kFinishWrongName:
            return Quoted(">>> Error: the name of ", name, " must be \"KOVA.EXE\" ");
        default: return "";
    }
}

void Finish(Program& p, FinishCode code, const Text& name, FileCount count) {
    // Run for its side effect: in the preview modes it clears the marks.
    // Nothing it meets changes the outcome.
    SumDirectory(p, ClearCheck::None);
    p.os.ConsoleWriteLine("");
    WriteOut(p, FinishMessage(p, code, name, count), true);
    // Code 10 gives "[10].", and the fault sweep's verdict looks for exactly this ending, so a
    // change here must be made there too.
    Text bracket("[");
    bracket.Append(LongToText(code)).Append("].");
    WriteLineOut(p, bracket, true);
    EndProcess(p.os, code);
}

}  // namespace kova
