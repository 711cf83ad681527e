// The engine's first stage (see prepare_run.h).
#include "engine/prepare_run.h"

#include "console/final_report.h"
#include "console/number_text.h"
#include "console/output.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "disk/directory_total.h"
#include "engine/limit_lines.h"
#include "engine/number_conversion.h"
#include "base/wording.h"

namespace kova {
namespace {

// Each step that holds texts of its own stands in a frame of its own, so
// that no two of them are on the stack at once (the DOS program has 8 KiB
// of stack in all).
//
// Whether the search entry of the path is a file the program could open
// for writing: there, and neither read-only, a directory nor a volume
// label. The attribute byte decides, as in the access test, since some
// DOS drivers open a read-only file for writing all the same.
[[maybe_unused, gnu::noinline]] bool WritableEntry(Platform& os, const Text& path) {
    SearchEntry e;
    os.FindFirstEntry(path, kMaskEveryEntry, e);
    return os.LastDosError() == kDosOk && (e.Attr & (kAttrReadOnly | kAttrDirectory | kAttrVolume)) == 0;
}

// The rounded size of KOVA.EXE in the current directory, 0 when it is not
// a file that can be opened for writing, or cannot be opened or sized.
// The name gets a single backslash also in a root directory, whose text
// already ends in one. A failing size query or close is taken and dropped
// like a failed open: the program's own file is only a line of the
// summary, and a failure left behind would be found by the access test of
// the first file instead.
[[maybe_unused, gnu::noinline]] ByteCount MeasureOwnFile(Platform&, Program& p, const Text& directory) {
    Text path = directory;
    if (!path.EndsWith('\\')) path.Append('\\');
    path.Append(kOwnFileName);
    if (!WritableEntry(p.os, path)) return 0;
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

// What the files that take part hold, and what the directory uses: DOS
// adds up its scan of every name and the program's own file; a hosted
// platform counts both from what it knows of each file.
[[maybe_unused]] ByteCount ErasableOf(Platform&, Program& p) { return SumDirectory(p); }
[[maybe_unused]] ByteCount ErasableOf(HostedPlatform& os, Program& p) { return os.Figures(p.ClusterSize).Erasable; }
[[maybe_unused]] ByteCount UsesOf(Platform&, const Program& p) { return SaturatingAdd(p.ErasableBytes, p.OwnBytes); }
[[maybe_unused]] ByteCount UsesOf(HostedPlatform& os, const Program& p) { return os.Figures(p.ClusterSize).Uses; }

// What the files that the mask lets take part hold: DOS compares a target
// with the directory as a whole; a hosted platform's erasable figure is
// already narrowed by the mask.
[[maybe_unused]] ByteCount ReachableOf(Platform&, Program& p) { return p.ErasableBytes; }
[[maybe_unused]] ByteCount ReachableOf(HostedPlatform&, Program& p) { return p.ErasableBytes; }

// The lines a hosted platform adds to the summary; none on DOS.
[[maybe_unused]] void WriteRemarks(Platform&, Program&) {}
[[maybe_unused, gnu::noinline]] void WriteRemarks(HostedPlatform& os, Program& p) {
    Text t;
    for (uint8_t n = 0; os.SummaryRemark(n, t); ++n) WriteLineOut(p, t, true);
}

// The size line of a target: what DOS calls the size to be regained is the
// free space asked for; a hosted build says what must be freed to have it.
[[maybe_unused]] void AppendTargetWords(Platform&, Text& t, const Program& p) {
    t.Append("size to be regained = ").Append(LongToText(p.AskedBytes)).Append(".");
}
[[maybe_unused]] void AppendTargetWords(HostedPlatform&, Text& t, const Program& p) {
    t.Append(LongToText(p.TargetBytes > 0 ? p.TargetBytes : 0)).Append(" bytes must be freed to have ");
    t.Append(LongToText(p.AskedBytes)).Append(" free.");
}

// Whether the target cannot be met on this file system at all: DOS asks
// whether what must be freed exceeds the disk, a hosted build whether the
// free space asked for does.
[[maybe_unused]] bool BeyondTheDisk(Platform&, const Program& p, ByteCount total) { return total < p.TargetBytes; }
[[maybe_unused]] bool BeyondTheDisk(HostedPlatform&, const Program& p, ByteCount total) { return total < p.AskedBytes; }

void Line(Program& p, const Text& text) { WriteLineOut(p, text, true); }

void NoteSummary(Program& p, const Text& directory, ByteCount total) {
    SummaryNote n;
    n.Directory = &directory;
    n.Uses = UsesOf(p.os, p);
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
    t.Append(LongToText(UsesOf(p.os, p))).Append(kWords.UsesTail);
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
    WriteRemarks(p.os, p);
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
[[maybe_unused]] FinishCode TargetVerdict(Program& p) {
    if (p.TargetBytes <= 0) return kFinishEnoughSpace;
    if (BeyondTheDisk(p.os, p, p.os.DriveTotalBytes())) return kFinishLargerThanDisk;
    if (p.TargetBytes > p.ReachableBytes) return kFinishLargerThanDirectory;
    return kFinishDone;
}

// On a hosted build the refusals before anything goes are the platform's
// limits' (which take the space target's own verdict), after their lines;
// the DOS-sized builds keep their own checks in CheckTarget, as they were.
[[maybe_unused]] void RefuseByTheLimits(Platform&, Program&) {}
[[maybe_unused]] void RefuseByTheLimits(HostedPlatform& os, Program& p) {
    const auto code = static_cast<FinishCode>(LimitsVerdict(os, TargetVerdict(p)));
    WriteLimitLines(os, p, LimitStage::Summary);
    if (code != kFinishDone) Finish(p, code);
}

// A run that the platform's limits alone steer has no size to regain: its
// target is met from the start, and the limits say what the run must do.
[[gnu::noinline]] void CheckTarget(Program& p) {
    const bool ownTarget = kLimitsLetter == 0 || p.Mode->Target != TargetKind::Limits;
    if (ownTarget) p.AskedBytes = p.Mode->Target == TargetKind::Size ? SizeTarget(p) : FileTarget(p);
    p.TargetBytes = SaturatingSub(p.AskedBytes, p.FreeBytes);
    Text t(">>> ");
    if (ownTarget) {
        AppendTargetWords(p.os, t, p);
        Line(p, t);
    }
    p.ReachableBytes = ReachableOf(p.os, p);
    // Noted before it is checked, so that a hosted platform can give the
    // figures of a refusal.
    TargetNote n;
    n.Asked = p.AskedBytes;
    n.ToFree = p.TargetBytes;
    n.Reachable = p.ReachableBytes;
    Note(p.os, n);
    if (LimitsRefuse(p.os)) {
        RefuseByTheLimits(p.os, p);
        return;
    }
    if (p.TargetBytes <= 0) Finish(p, kFinishEnoughSpace);
    if (BeyondTheDisk(p.os, p, p.os.DriveTotalBytes())) Finish(p, kFinishLargerThanDisk);
    if (p.TargetBytes > p.ReachableBytes) Finish(p, kFinishLargerThanDirectory);
}

}  // namespace

void PrepareRun(Program& p) {
    p.ErasableBytes = ErasableOf(p.os, p);
    const Text directory = p.os.CurrentDirectory();
    p.OwnBytes = MeasureOwnFile(p.os, p, directory);
    WriteSummary(p, directory);
    if (p.Mode->Target != TargetKind::None) CheckTarget(p);
}

}  // namespace kova
