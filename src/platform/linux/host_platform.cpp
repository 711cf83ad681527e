// The Linux platform (see host_platform.h).
#include "platform/linux/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <ctime>

#include "base/finish.h"
#include "disk/byte_count.h"
#include "disk/cluster.h"
#include "platform/linux/files/dos_view.h"
#include "platform/linux/files/held_open.h"
#include "platform/linux/files/shared_extents.h"
#include "platform/linux/files/local_time.h"
#include "platform/hosted/run/core_parameters.h"
#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/message_line.h"
#include "platform/hosted/run/report_text.h"
#include "platform/hosted/run/run_notice.h"
#include "platform/hosted/run/summary_remarks.h"
#include "platform/hosted/system/system_services.h"
#include "platform/hosted/run/tree_report.h"
#include "platform/linux/run/standard_streams.h"
#include "platform/linux/system/system_calls.h"
#include "platform/linux/terminal/console_encoding.h"
#include "platform/linux/terminal/terminal_mode.h"

namespace kova::host {
namespace {


std::string ExecutablePath() {
    char buf[PATH_MAX + 1];
    const ssize_t n = kernel.readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

Text ToText(const std::string& s) { return Text(s.data(), s.size()); }

std::string_view TextView(const Text& t) { return {t.data, t.len}; }
std::string TextString(const Text& t) { return {t.data, t.len}; }
// What the file argument of "$" or "&" names, asked again as the core
// asked it, for the line that explains a refusal with code 4.
FileLookup LookUp(HostFiles& files, const std::string& argument) {
    Text pattern;
    pattern.Append(argument.data(), argument.size());
    SearchEntry e;
    files.FindFirstEntry(pattern, kMaskEveryEntry, e);
    const uint16_t error = files.LastDosError();
    if (error == kDosOk) return FileLookup::OnlyEmpty;
    // Any answer but "no such name" is the directory's: missing, or one
    // that may not be read or searched.
    return error == kDosNoMoreFiles || error == kDosFileNotFound ? FileLookup::NothingFound : FileLookup::NoDirectory;
}

// The parameters after the mode that name a directory.
std::vector<size_t> DirectoriesNamed(const std::vector<std::string>& params) {
    std::vector<size_t> found;
    for (size_t n = 0; n < params.size() && n < 3; ++n) {
        struct stat st {};
        if (!params[n].empty() && kernel.stat(params[n].c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            found.push_back(n);
    }
    return found;
}

}  // namespace

// What the parameters say about the files that take part: the mask of
// "+MASK", the file a "$" or "&" run makes room for, whether the run only
// lists; and the files the report and the messages go to.
RunScope ScopeOf(const std::vector<std::string>& params, ListingRules rules, const std::string& roomFor) {
    RunScope scope;
    scope.rules = std::move(rules);
    scope.ownOutputs = RegularOutputFiles();
    scope.listingOnly = !params.empty() && params[0] == "?";
    scope.erases = !params.empty() && !params[0].empty() &&
                   std::string_view("!#$@").find(params[0][0]) != std::string_view::npos;
    if (params.size() >= 2 && !params[1].empty() && params[1][0] == '+') scope.mask = params[1].substr(1);
    if (!params.empty() && !params[0].empty() && (params[0][0] == '$' || params[0][0] == '&'))
        scope.targetArgument = params[0].substr(1);
    // The room --room-for makes beside --free keeps its file out as "$" does.
    if (!roomFor.empty()) scope.targetArgument = roomFor;
    return scope;
}

namespace {

// The mode's own free-space target as given, for the limits' lines.
std::string FreeTargetOf(const std::vector<std::string>& params) {
    if (params.empty() || params[0].empty()) return {};
    const char c = params[0][0];
    return c == '#' || c == '$' || c == '%' || c == '&' ? params[0] : std::string();
}

}  // namespace

HostPlatform::HostPlatform(const Options& options, const OwnExecutable& own, int lockOpenError)
    : json_(options.json),
      core_(CoreParametersOf(options)),
      files_(lockOpenError != 0 ? -1 : kernel.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), own,
             ScopeOf(core_.parameters, options.rules, options.limits.roomFor), lockOpenError),
      shown_(LocaleCharset()),
      stdoutIsNoTerminal_(!kernel.isatty(STDOUT_FILENO)),
      // A JSON object goes out in one write however long it is.
      report_(STDOUT_FILENO, !terminal_.IsStdout() ? ReportWriter::Hold::Blocks
                             : json_               ? ReportWriter::Hold::Lines
                                                   : ReportWriter::Hold::Nothing),
      limits_(options.limits, !core_.modeOption.empty() ? core_.modeOption : FreeTargetOf(core_.given),
              options.rules.minAgeSeconds, files_.Started()) {
    // "?" only lists: its report frees nothing, nor would.
    jsonReport_ = JsonReport(!core_.parameters.empty() && core_.parameters[0] == "?");
    files_.SetUnlinkNote(NoteErased);
    files_.SetUnlinkHold(HoldEndingSignals, ReleaseEndingSignals);
    refusal_ = RefusalFactsOf(core_);
    refusal_.json = json_;
    // On the terminal the shell ends the line a break leaves open.
    if (!terminal_.IsStdout()) WatchReportLine(STDOUT_FILENO, stdoutIsNoTerminal_ ? "\n" : "\r\n");
}

uint16_t HostPlatform::DeviceInfo(uint16_t handle) {
    constexpr uint16_t kConsoleDevice = 0x80D3;  // character device: console in and out
    if (handle == kStdOut && terminal_.IsStdout() && !json_) return kConsoleDevice;
    return 0;
}

void HostPlatform::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    if (handle != kStdOut || json_) return;
    ForgetEraseWords();  // from here on the writer has them
    written_.clear();
    AppendReportBytes(shown_, stdoutIsNoTerminal_, bytes, count, written_);
    AddReport(written_);
}

// A JSON report holds the file's object instead (HoldFileNote), until it
// has gone out.
void HostPlatform::HoldBreaks(const Text* words) {
    if (json_) return;
    ForgetEraseWords();
    if (words == nullptr) return;
    Text line = *words;
    line.Append("\r\n");
    eraseWords_ = ReportBytes(shown_, stdoutIsNoTerminal_, line.data, line.len);
    HoldEraseWords(STDOUT_FILENO, eraseWords_.data(), eraseWords_.size());
}

void HostPlatform::AddReport(std::string_view bytes) {
    if (!report_.Add(bytes)) ReportFailed();
    NoteReportLineOpen(report_.WrittenLineOpen());
    if (terminal_.IsStdout()) terminal_.NoteStdout(bytes.data(), bytes.size());
}

void HostPlatform::EndOpenReportLine() {
    const bool open = terminal_.IsStdout() ? !terminal_.AtLineStart() : report_.LineOpen();
    if (open) AddReport(stdoutIsNoTerminal_ ? "\n" : "\r\n");
}

// A reader that has gone away is no failure to report: the run ends as
// SIGPIPE would have ended it, had it not been caught to restore the
// terminal first.
void HostPlatform::ReportFailed() {
    if (report_.Error() == EPIPE && BrokenPipeEndsQuietly()) EndByBrokenPipe();
    std::string what = "cannot write the report to standard output";
    if (!unreportedErase_.empty()) what += " after \"" + PrintableName(unreportedErase_) + "\" was deleted";
    EndWithHostFailure(what.c_str(), report_.Error());
}

void HostPlatform::EndOnFailure(const char* what, int err) {
    EndOpenReportLine();
    FlushReport();
    EndWithHostFailure(what, err);
}

void HostPlatform::EndOnMemoryExhausted() { EndOnFailure("memory exhausted", ENOMEM); }

Text HostPlatform::ProgramPath() {
    const std::string path = ExecutablePath();
    return Text(path.data(), path.size());
}

FileStamp HostPlatform::LocalStamp(int64_t seconds) { return LocalFields(seconds); }

uint8_t HostPlatform::ParameterCount() {
    return static_cast<uint8_t>(std::min<size_t>(core_.parameters.size(), 255));
}

Text HostPlatform::ParameterText(uint8_t n) {
    if (n == 0 || n > core_.parameters.size()) return Text();
    const std::string& parameter = core_.parameters[n - 1u];
    return Text(parameter.data(), parameter.size());
}

void HostPlatform::ExitWithCode(uint8_t code) {
    FlushReport();
    std::string lines = NoticeLine(files_.LatestRefusal(), code);  // code 10: which file, and why
    lines += RefusalReasonLine(code);
    if (code == kFinishTargetNotReached) lines += HeldOpenLine();
    // Only a text report pages: JSON never does, and runs refused for
    // their parameters showed the help screen, which never pages either.
    const bool helpShown =
        code == kFinishParameterCount || code == kFinishFirstParameter || code == kFinishSecondParameter;
    if (!json_ && !helpShown) terminal_.MakeRoomFor(lines);
    RestoreTerminal();
    WriteFully(kStandardError, lines.data(), lines.size());
    std::exit(code);
}

// A target not met although the run counted it as freed: erased files
// that other processes still hold open are the likeliest reason; up to a
// few of them are named, where /proc tells.
std::string HostPlatform::HeldOpenLine() {
    constexpr size_t kMostNamed = 3;
    const std::vector<HeldOpen> held = FilesHeldOpen(TextString(files_.CurrentDirectory()), files_.ErasedNames(),
                                                     kMostNamed);
    if (held.empty()) return {};
    std::string line = "erased but still held open, so their space has not come back yet:";
    const char* between = " ";
    for (const HeldOpen& h : held) {
        line += between + DoubleQuoted(h.name) + " (pid " + std::to_string(h.pid) + ")";
        between = ", ";
    }
    return MessagePrefix() + line + "\n";
}

// After the files held under a lock, how many directories a recursive run
// emptied (NoteEnd removed them). The core counts the lines in a byte: a
// few lines here, made once.
bool HostPlatform::EndRemark(uint8_t n, Text& line) {
    if (!endRemarksMade_) {
        endRemarksMade_ = true;
        const HostFiles::KeptOutLate& locked = files_.HeldUnderLockTally();
        if (locked.files != 0)
            endRemarks_.insert(endRemarks_.begin(), ">>> Kept out at their turn: " + std::to_string(locked.files) +
                                                        " held under a lock (" + std::to_string(locked.bytes) +
                                                        " bytes).");
    }
    if (n >= endRemarks_.size()) return false;
    line = ToText(endRemarks_[n]);
    return true;
}

std::string HostPlatform::RefusalReasonLine(uint8_t code) {
    if (code == kFinishBadFile && !refusal_.parameters.empty() && refusal_.parameters[0].size() > 1)
        refusal_.lookup = LookUp(files_, refusal_.parameters[0].substr(1));
    if (code == kFinishParameterCount || code == kFinishFirstParameter || code == kFinishSecondParameter)
        refusal_.directories = DirectoriesNamed(refusal_.parameters);
    const std::string reason = RefusalReason(code, refusal_);
    return reason.empty() ? reason : MessagePrefix() + reason + "\n";
}

// ---- notes ---------------------------------------------------------------

void HostPlatform::WriteJson(const std::string& lines) {
    if (!lines.empty()) AddReport(lines);
}

HostedPlatform::DirectoryFigures HostPlatform::Figures(uint16_t cluster) {
    const ListingFigures f = files_.Figures(cluster);
    return {f.uses, f.erasable};
}

// A recursive run also says how much of the tree it read, and which
// directories it kept out unread.
bool HostPlatform::SummaryRemark(uint8_t n, Text& line) {
    if (n == 0) {
        TreeFigures tree;
        const bool recursive = files_.TreeFiguresOf(tree);
        remarks_ = SummaryRemarks(files_.KeptOut(), files_.EraseDenied(), recursive ? &tree : nullptr);
        const std::string shared = SharedBlocksRemark(files_.Sharing(), files_.SharedBytes());
        if (!shared.empty()) remarks_.push_back(shared);
    }
    if (n >= remarks_.size()) return false;
    line = Text(remarks_[n].data(), remarks_[n].size());
    return true;
}

void HostPlatform::NoteSummary(const SummaryNote& note) {
    jsonReport_.SharedBytes(files_.Sharing() == SharingCheck::Unchecked ? -1 : files_.SharedBytes());
    refusal_.summaryNoted = true;
    refusal_.summary = note;
    refusal_.summary.Directory = nullptr;
    if (files_.EraseDenied() != 0) refusal_.eraseDenied = EraseDeniedCause(files_.EraseDenied());
    if (json_)
        WriteJson(jsonReport_.Summary(note, TextView(files_.FileSystemName()), files_.KeptOut(),
                                      files_.EraseDenied() == 0));
}

void HostPlatform::TellGoneDirectories() {
    for (const std::string& path : files_.TakeGoneDirectories()) {
        FlushReport();
        WriteMessageLine(GoneDirectoryLine(PrintableName(path)));
    }
}

void HostPlatform::NoteTarget(const TargetNote& note) {
    refusal_.targetNoted = true;
    refusal_.target = note;
    heldTarget_ = note;
    // With limits the summary's object waits for them (LimitsVerdict).
    if (json_ && !limits_.Active()) WriteJson(jsonReport_.Target(note));
}

void HostPlatform::NoteFile(const SearchEntry& entry, const FileNote& note) {
    if (note.Fate == FileFate::WouldBeDeleted) files_.NoteWouldGo(entry);
    const bool gone = note.Fate == FileFate::Deleted || note.Fate == FileFate::WouldBeDeleted;
    if (measures_ && gone) limits_.Erased(measures_->Erase(TextView(entry.Name)), note.Counted);
    if (!json_) return;
    WriteJson(jsonReport_.File(TextView(entry.Name), note, FactsOf(entry)));
    eraseNoted_ = !unreportedErase_.empty();
    if (note.Fate == FileFate::Deleted) {
        // The object of an erased file goes out now, and from then on no
        // signal writes it again.
        ForgetEraseWords();
        FlushReport();
    }
}

void HostPlatform::HoldFileNote(const SearchEntry& entry, const FileNote& note) {
    if (!json_) return;
    ForgetEraseWords();
    eraseWords_ = jsonReport_.HeldFile(TextView(entry.Name), note, FactsOf(entry));
    HoldEraseWords(STDOUT_FILENO, eraseWords_.data(), eraseWords_.size());
}

ListedFacts HostPlatform::FactsOf(const SearchEntry& entry) {
    ListedFacts facts;
    HostFiles::ListedDetail detail;
    if (files_.ListedDetailOf(entry, detail)) {
        facts.known = true;
        facts.apparentSize = detail.apparentSize;
        facts.mtimeSeconds = detail.mtimeSec;
        facts.mtimeNanoseconds = detail.mtimeNsec;
    }
    return facts;
}

void HostPlatform::NoteTargetCheck(const TargetCheckNote& note) {
    if (json_) WriteJson(jsonReport_.TargetCheck(note));
}

// The final report begins a line of its own. Before it, a recursive run
// removes the directories it emptied and says so.
void HostPlatform::NoteEnd(const EndNote& note) {
    if (!json_) EndOpenReportLine();
    TellEmptiedDirectories();
    const HostFiles::KeptOutLate& locked = files_.HeldUnderLockTally();
    jsonReport_.HeldUnderLock(locked.files, locked.bytes);
    TreeFigures tree;
    if (json_ && refusal_.summaryNoted && files_.TreeFiguresOf(tree)) WriteJson(TreeJson(tree) + "\n");
    if (json_) WriteJson(jsonReport_.End(note));
}

void HostPlatform::TellEmptiedDirectories() {
    const HostFiles::EmptiedDirectories emptied = files_.RemoveEmptiedDirectories();
    for (const auto& [path, err] : emptied.failed) {
        FlushReport();
        WriteMessageLine("cannot remove the emptied directory \"" + PrintableName(path) + "\": " +
                         std::strerror(err));
    }
    if (emptied.removed.empty()) return;
    if (json_) {
        for (const std::string& path : emptied.removed)
            WriteJson(RemovedDirectoryJson(path, emptied.preview) + "\n");
        return;
    }
    // A preview lists them here, as many as there are; the count comes as
    // one of the final report's own lines (EndRemark), paged as every other.
    if (emptied.preview)
        for (const std::string& path : emptied.removed) {
            const std::string line = " - " + path + " would be removed\r\n";
            AddReport(ReportBytes(shown_, stdoutIsNoTerminal_, line.data(), line.size()));
        }
    endRemarks_.push_back(RemovedDirectoriesLine(emptied.removed.size(), emptied.preview));
}

// ---- limits --------------------------------------------------------------

uint8_t HostPlatform::LimitsVerdict(uint8_t targetVerdict) {
    if (!limits_.Active()) return targetVerdict;
    const int64_t cutoff = limits_.AgeCutoff();
    measures_ = std::make_unique<LimitMeasures>(files_.Listed(), files_.MaskPattern(), cutoff != 0, cutoff);
    LimitFacts facts;
    facts.total = DriveTotalBytes();
    facts.fileSystem = std::string(TextView(files_.FileSystemName()));
    files_.Inodes(facts.totalInodes, facts.freeInodes);
    EndIfFileSystemFailed();
    if (!limits_.RoomFor().empty()) facts.roomBytes = RoomBytes(limits_.RoomFor(), refusal_.summary.Cluster);
    measures_->Fill(facts);
    // Where this user may erase nothing here, nothing can go toward a limit.
    if (files_.EraseDenied() != 0) facts.heldReachable = facts.inodesReachable = 0;
    const uint8_t code = limits_.Verdict(facts, refusal_.summary.Free, heldTarget_, targetVerdict);
    refusal_.limitsReason = limits_.Reason();
    if (json_) {
        jsonReport_.SetLimits(limits_.Json(false));
        // A run of limits alone has no free-space target: its target stays null.
        if (!FreeTargetOf(core_.given).empty()) WriteJson(jsonReport_.Target(heldTarget_));
    }
    return code;
}

// What the file (or files) of --room-for take, each rounded up to whole
// blocks, as the size "$FILE" asks for: a sum past the largest count (a
// sparse file of an exabyte) stops there, and is then more than the file
// system has, never a negative size.
ByteCount HostPlatform::RoomBytes(const std::string& argument, uint16_t cluster) {
    ByteCount sum = 0;
    SearchEntry e;
    FindFirstEntry(ToText(argument), kMaskEveryEntry, e);
    for (; LastDosError() == kDosOk; FindNextEntry(e)) sum = SaturatingAdd(sum, RoundUpToCluster(cluster, e.Size));
    return sum;
}

bool HostPlatform::BrakeStops(const SearchEntry& entry, ByteCount counted, bool firstOfGroup) {
    if (!measures_ || !limits_.HasBrake()) return false;
    const std::string name(TextView(entry.Name));
    if (!limits_.WholeGroups()) return limits_.BrakeStops(1, counted, name);
    if (!firstOfGroup) return false;
    const LimitMeasures::Group g = measures_->Remaining(entry.Time);
    return limits_.BrakeStops(g.count, g.bytes, name);
}

bool HostPlatform::LimitsReached(const TargetCheckNote& note) {
    if (!measures_) return note.Reached;
    const bool preview = note.Measured < 0;
    MeasuredAfter after;
    if (!preview) {
        LimitMeasures::Failure failed;
        after = measures_->MeasureNow(failed);
        // A figure the end cannot have is no limit reached nor missed.
        if (failed.err != 0) EndOnFailure(failed.what, failed.err);
    }
    after.free = note.Measured;
    const bool reached = limits_.Reached(after, note.Reached, preview);
    if (json_) jsonReport_.SetEndLimits(limits_.Json(true));
    return reached;
}

bool HostPlatform::LimitLine(LimitStage stage, uint16_t n, Text& line) {
    if (n == 0) limitLines_ = limits_.Lines(stage);
    if (n >= limitLines_.size()) return false;
    line = ToText(limitLines_[n]);
    return true;
}

bool HostPlatform::LimitWords(uint8_t code, FileCount count, bool keep, Text& words) {
    const std::string w = limits_.Words(code, count, keep);
    if (w.empty()) return false;
    words = ToText(w);
    return true;
}

}  // namespace kova::host
