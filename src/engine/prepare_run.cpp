// The engine's first stage (see prepare_run.h).
#include "engine/prepare_run.h"

#include "console/number_text.h"
#include "console/output.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "disk/directory_total.h"
#include "engine/limit_lines.h"
#include "engine/number_conversion.h"
#include "base/finish.h"
#include "base/wording.h"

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
[[maybe_unused, gnu::noinline]] ByteCount MeasureOwnFile(Platform&, Program& p, const Text& directory) {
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

// A hosted platform knows its own file by what it is, wherever it lies.
[[maybe_unused]] ByteCount MeasureOwnFile(HostedPlatform& os, Program& p, const Text&) {
    Text name;
    return RoundUpToCluster(p.ClusterSize, os.OwnFile(name));
}

// The own file's name in the summary.
[[maybe_unused]] void AppendOwnName(Platform&, Text& t) { t.Append(kOwnFileName); }
[[maybe_unused]] void AppendOwnName(HostedPlatform& os, Text& t) {
    Text name;
    os.OwnFile(name);
    t.Append(name);
}

// The drive in the summary: the letter of the directory, or the file
// system's mount point.
[[maybe_unused]] void AppendDriveName(Platform&, Text& t, const Text& directory) { t.Append(directory.data[0]); }
[[maybe_unused]] void AppendDriveName(HostedPlatform& os, Text& t, const Text&) { t.Append(os.FileSystemName()); }

// What the files that the mask lets take part hold: the whole directory
// where every name takes part, or where the build compares a target with
// the directory as a whole.
[[gnu::noinline]] ByteCount ReachableBytes(Program& p) {
    if (!kTargetsChecked || p.FileMask.Is("*.*")) return p.ErasableBytes;
    return SumOfMask(p, p.FileMask);
}

void Line(Program& p, const Text& text) { WriteLineOut(p, text, true); }

void NoteSummary(Program& p, const Text& directory, ByteCount total) {
    SummaryNote n;
    n.Directory = &directory;
    n.Uses = SaturatingAdd(p.ErasableBytes, p.OwnBytes);
    n.Erasable = p.ErasableBytes;
    n.Own = p.OwnBytes;
    n.Total = total;
    n.Free = p.FreeBytes;
    n.Cluster = p.ClusterSize;
    Note(p.os, n);
}

[[gnu::noinline]] void WriteSummary(Program& p, const Text& directory) {
    Line(p, "");
    Text t(kWords.DirectoryLead);
    t.Append(directory).Append(" uses ");
    t.Append(LongToText(SaturatingAdd(p.ErasableBytes, p.OwnBytes))).Append(kWords.UsesTail);
    Line(p, t);
    t = ">>> ";
    t.Append(LongToText(p.ErasableBytes)).Append(" are erasable");
    WriteOut(p, t, true);
    if (p.OwnBytes == 0) {
        Line(p, ".");
    } else {
        t = " and ";
        t.Append(LongToText(p.OwnBytes)).Append(" are taken by ");
        AppendOwnName(p.os, t);
        Line(p, t.Append('.'));
    }
    const ByteCount total = p.os.DriveTotalBytes();
    t = kWords.DriveLead;
    AppendDriveName(p.os, t, directory);
    t.Append(kWords.DriveHas).Append(LongToText(total));
    t.Append(" bytes and ").Append(LongToText(p.FreeBytes)).Append(kWords.FreeTail);
    Line(p, t);
    t = kWords.ClusterLead;
    t.Append(LongToText(p.ClusterSize)).Append(kWords.ClusterTail);
    Line(p, t);
    t = kWords.CouldFreeLead;
    t.Append(LongToText(SaturatingAdd(p.ErasableBytes, p.FreeBytes))).Append(kWords.CouldFreeTail);
    Line(p, t);
    Line(p, "");
    NoteSummary(p, directory, total);
}

Text ModeArgument(const Program& p) {
    Text arg;
    if (p.FirstParam.len > 1) arg.Append(p.FirstParam.data + 1, p.FirstParam.len - 1u);
    return arg;
}

// "#" and "%": the byte count, rounded up. A count whose rounding would pass
// the largest byte count cannot be on any disk: refused as larger than the disk, before
// the size line, since there is no rounded number to show. A percent (hosted
// builds only) is of the disk's size as the summary shows it.
[[gnu::noinline]] ByteCount SizeTarget(Program& p) {
    const Text arg = ModeArgument(p);
    ConvertedNumber n = ConvertNumber(arg);
    if (n.Percent)
        n.Value = PercentOf(arg, p.os.DriveTotalBytes());
    else if (n.ErrorAt != 0 || n.Value <= 0)
        Finish(p, kFinishBadSpace);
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
        if (!e.Name.Is(kReservedName))
            sum = SaturatingAdd(sum, RoundUpToCluster(p.ClusterSize, e.Size));
        p.os.FindNextEntry(e);
    }
    if (sum == 0) Finish(p, kFinishBadFile, arg, 0);
    return sum;
}

// What the space target alone asks of the run: a refusal's code, or 0 to
// go on.
FinishCode TargetVerdict(Program& p) {
    if (p.TargetBytes <= 0) return kFinishEnoughSpace;
    if (p.os.DriveTotalBytes() < p.TargetBytes) return kFinishLargerThanDisk;
    if (p.TargetBytes > p.ReachableBytes) return kFinishLargerThanDirectory;
    return kFinishDone;
}

// A run that the platform's limits alone steer has no size to regain: its
// target is met from the start, and the limits say what the run must do.
[[gnu::noinline]] void CheckTarget(Program& p) {
    if (kLimitsLetter == 0 || p.Mode->Target != TargetKind::Limits) {
        p.AskedBytes = p.Mode->Target == TargetKind::Size ? SizeTarget(p) : FileTarget(p);
        Text t(">>> size to be regained = ");
        t.Append(LongToText(p.AskedBytes)).Append(".");
        Line(p, t);
    }
    p.TargetBytes = SaturatingSub(p.AskedBytes, p.FreeBytes);
    p.ReachableBytes = ReachableBytes(p);
    // Noted before it is checked, so that a hosted platform can give the
    // figures of a refusal.
    TargetNote n;
    n.Asked = p.AskedBytes;
    n.ToFree = p.TargetBytes;
    n.Reachable = p.ReachableBytes;
    Note(p.os, n);
    const auto code = static_cast<FinishCode>(LimitsVerdict(p.os, TargetVerdict(p)));
    WriteLimitLines(p.os, p, LimitStage::Summary);
    if (code != kFinishDone) Finish(p, code);
}

}  // namespace

void PrepareRun(Program& p) {
    p.ErasableBytes = SumDirectory(p);
    const Text directory = p.os.CurrentDirectory();
    p.OwnBytes = MeasureOwnFile(p.os, p, directory);
    WriteSummary(p, directory);
    if (p.Mode->Target != TargetKind::None) CheckTarget(p);
}

}  // namespace kova
