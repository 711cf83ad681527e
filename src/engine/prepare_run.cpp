// The engine's first stage (see prepare_run.h).
#include "engine/prepare_run.h"

#include "console/number_text.h"
#include "console/output.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "disk/directory_total.h"
#include "engine/number_conversion.h"
#include "base/finish.h"

namespace kova {
namespace {

// Each step that holds texts of its own stands in a frame of its own, so
// that no two of them are on the stack at once (the DOS program has 8 KiB
// of stack in all).
//
// The rounded size of KOVA.EXE in the current directory, 0 when it cannot
// be opened or sized. The name gets a single backslash also in a root
// directory, whose text already ends in one. A failing size query or close
// is taken and dropped like a failed open: the program's own file is only
// a line of the summary, and a failure left behind would be found by the
// access test of the first file instead.
[[gnu::noinline]] ByteCount MeasureOwnFile(Program& p, const Text& directory) {
    Text path = directory;
    if (!path.EndsWith('\\')) path.Append('\\');
    path.Append(kOwnFileName);
    const FileHandle file = p.os.OpenExisting(path);
    if (p.os.TakeIoResult() != kDosOk) return 0;
    const ByteCount size = p.os.FileSizeOf(file);
    const bool sized = p.os.TakeIoResult() == kDosOk;
    p.os.CloseFile(file);
    p.os.TakeIoResult();
    return sized ? RoundUpToCluster(p.ClusterSize, size) : 0;
}

void Line(Program& p, const Text& text) { WriteLineOut(p, text, true); }

[[gnu::noinline]] void WriteSummary(Program& p, const Text& directory) {
    Line(p, "");
    Text t(">>> Default directory : ");
    t.Append(directory).Append(" uses ");
    t.Append(LongToText(SaturatingAdd(p.ErasableBytes, p.OwnBytes))).Append(" bytes, ");
    Line(p, t);
    t = ">>> ";
    t.Append(LongToText(p.ErasableBytes)).Append(" are erasable");
    WriteOut(p, t, true);
    if (p.OwnBytes == 0) {
        Line(p, ".");
    } else {
        t = " and ";
        t.Append(LongToText(p.OwnBytes)).Append(" are taken by KOVA.EXE.");
        Line(p, t);
    }
    t = ">>> Disk ";
    t.Append(directory.data[0]).Append(": has ").Append(LongToText(p.os.DriveTotalBytes()));
    t.Append(" bytes and ").Append(LongToText(p.FreeBytes)).Append(" are free. ");
    Line(p, t);
    t = ">>> The default disk has ";
    t.Append(LongToText(p.ClusterSize)).Append(" bytes per cluster.");
    Line(p, t);
    t = ">>> KOVA could free up to ";
    t.Append(LongToText(SaturatingAdd(p.ErasableBytes, p.FreeBytes))).Append(" bytes. ");
    Line(p, t);
    Line(p, "");
}

Text ModeArgument(const Program& p) {
    Text arg;
    if (p.FirstParam.len > 1) arg.Append(p.FirstParam.data + 1, p.FirstParam.len - 1u);
    return arg;
}

// "#" and "%": the byte count, rounded up. A count whose rounding would pass
// the largest byte count cannot be on any disk: refused as larger than the disk, before
// the size line, since there is no rounded number to show.
[[gnu::noinline]] ByteCount SizeTarget(Program& p) {
    const ConvertedNumber n = ConvertNumber(ModeArgument(p));
    if (n.ErrorAt != 0 || n.Value <= 0) Finish(p, kFinishBadSpace);
    if (RoundUpOverflows(p.ClusterSize, n.Value)) Finish(p, kFinishLargerThanDisk);
    return RoundUpToCluster(p.ClusterSize, n.Value);
}

// "$" and "&": the rounded sizes of every entry the argument names, of
// every kind, the program's own file aside.
[[gnu::noinline]] ByteCount FileTarget(Program& p) {
    const Text arg = ModeArgument(p);
    ByteCount sum = 0;
    SearchEntry e;
    p.os.FindFirstEntry(arg, kMaskEveryEntry, e);
    while (p.os.LastDosError() == kDosOk) {
        if (!e.Name.Is(kOwnFileName))
            sum = SaturatingAdd(sum, RoundUpToCluster(p.ClusterSize, e.Size));
        p.os.FindNextEntry(e);
    }
    if (sum == 0) Finish(p, kFinishBadFile, arg, 0);
    return sum;
}

[[gnu::noinline]] void CheckTarget(Program& p) {
    p.TargetBytes = p.Mode->Target == TargetKind::Size ? SizeTarget(p) : FileTarget(p);
    Text t(">>> size to be regained = ");
    t.Append(LongToText(p.TargetBytes)).Append(".");
    Line(p, t);
    p.TargetBytes = SaturatingSub(p.TargetBytes, p.FreeBytes);
    if (p.TargetBytes <= 0) Finish(p, kFinishEnoughSpace);
    if (p.os.DriveTotalBytes() < p.TargetBytes) Finish(p, kFinishLargerThanDisk);
    if (p.TargetBytes > p.ErasableBytes) Finish(p, kFinishLargerThanDirectory);
}

}  // namespace

void PrepareRun(Program& p) {
    p.ErasableBytes = SumDirectory(p);
    const Text directory = p.os.CurrentDirectory();
    p.OwnBytes = 0;
    p.OwnBytes = MeasureOwnFile(p, directory);
    WriteSummary(p, directory);
    if (p.Mode->Target != TargetKind::None) CheckTarget(p);
}

}  // namespace kova
