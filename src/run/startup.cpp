// Start-up: ready the console, learn the drive, validate the command line in
// a fixed order (count, first parameter, second parameter, redirection, own
// name) and hand over to the engine. The first failing test ends the run.
#include "run/startup.h"

#include "console/final_report.h"
#include "console/output.h"
#include "disk/cluster.h"
#include "engine/run_engine.h"
#include "run/help.h"

namespace kova {
namespace {

[[noreturn]] void Refuse(Program& p, FinishCode code, const Text& name) {
    ShowHelp(p);
    Finish(p, code, name, 0);
}

[[noreturn]] void Refuse(Program& p, FinishCode code) {
    ShowHelp(p);
    Finish(p, code);
}

// A mask names files of the current directory only. One with a drive or
// directory part would make the passes list files of another directory
// while the total, the directory-size test and the clearing of preview
// marks cover only this one, so it is refused as a bad second parameter.
// Which bytes make such a part is the build's: "\", "/" and ":" on DOS
// (which takes "/" as a path separator too), "/" alone on a hosted build.
bool HasDirectoryPart(const Text& mask) {
    for (TextLength i = 0; i < mask.len; ++i)
        for (const char* s = kDirectorySeparators; *s != '\0'; ++s)
            if (mask.data[i] == *s) return true;
    return false;
}

// The steps of start-up that need texts of their own stand in frames of
// their own, so that none of those texts is on the stack under the engine
// (the DOS program has 8 KiB of stack in all).
[[gnu::noinline]] void ReadFirstParameter(Program& p) {
    p.FirstParam = p.os.ParameterText(1);
    p.FirstParam.CutTo(kParameterMax);
    p.SetMode(p.FirstParam.len > 0 ? p.FirstParam.data[0] : '\0');
}

[[gnu::noinline]] void ReadSecondParameter(Program& p) {
    p.SecondParam = p.os.ParameterText(2);
    p.SecondParam.CutTo(kParameterMax);
    if (p.SecondParam.len == 0 || p.SecondParam.data[0] != '+')
        Refuse(p, kFinishSecondParameter);
    p.FileMask.Clear();
    p.FileMask.Append(p.SecondParam.data + 1, p.SecondParam.len - 1u);
    if (HasDirectoryPart(p.FileMask)) Refuse(p, kFinishSecondParameter);
}

// "?" may write to a file or a pipe where the build lists every group
// there without asking.
bool ListsAnywhere(const Program& p) { return kListsWhenRedirected && p.Mode->ContinuePrompt; }

[[gnu::noinline]] void CheckOwnName(Program& p) {
    const PathParts parts = SplitPath(p.os.ProgramPath());
    Text own = parts.Name;
    own.Append(parts.Extension);
    if (!own.Is(kOwnFileName)) Refuse(p, kFinishWrongName, own);
}

}  // namespace

void RunKova(CorePlatform& os, Memory* memory, PreviewMarks& marks) {
    Program p(os);
    os.ConsoleInit();
    p.FileMask.Append("*.*");
    p.ClusterSize = QueryClusterSize(os);
    p.FreeBytes = QueryFreeBytes(os, p.ClusterSize);

    const uint8_t count = os.ParameterCount();
    if (count == 0) {
        ShowHelp(p);
        EndProcess(os, 0);
    }
    if (count > 2) Refuse(p, kFinishParameterCount);
    ReadFirstParameter(p);
    if (!p.Mode->Valid) Refuse(p, kFinishFirstParameter);
    if (kStrictModes && p.Mode->Target == TargetKind::None && p.FirstParam.len > 1)
        Refuse(p, kFinishFirstParameter);
    if (count == 2) ReadSecondParameter(p);
    if (p.Mode->Interactive && OutputRedirected(p) && !ListsAnywhere(p))
        Finish(p, kFinishRedirected);
    if (kOwnNameChecked) CheckOwnName(p);
    RunEngine(p, memory, marks);
}

}  // namespace kova
