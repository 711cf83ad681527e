// The platform on Linux: the DOS services over real directories
// (host_files.h) and the console services on the real terminal
// (host_terminal.h), with the report channel (report_writer.h), the
// process's own name, arguments and exit. Every text written, report and
// console alike, shows control characters and broken bytes as "?"
// (shown_text.h). A report that cannot be written ends the run at once:
// quietly by SIGPIPE where its reader has gone, with exit status 13 and a
// line on standard error otherwise (host_failure.h). The options
// (options.h) choose the directory's listing rules, a dry run, and the
// report as JSON Lines instead of text (json_report.h); a refusal also
// says why on standard error (refusal_reason.h).
#ifndef KOVA_PLATFORM_HOST_HOST_PLATFORM_H
#define KOVA_PLATFORM_HOST_HOST_PLATFORM_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/files/host_files.h"
#include "platform/hosted/run/core_parameters.h"
#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/json_report.h"
#include "platform/hosted/run/limits.h"
#include "platform/linux/files/limit_measures.h"
#include "platform/hosted/run/options.h"
#include "platform/hosted/run/refusal_reason.h"
#include "platform/hosted/run/report_writer.h"
#include "platform/linux/terminal/host_terminal.h"
#include "platform/hosted/terminal/shown_text.h"
#include "platform/linux/terminal/terminal_mode.h"
#include "platform/hosted_platform.h"

namespace kova::host {

class HostPlatform final : public HostedPlatform {
public:
    // The options as read from the command line; own: the program's own
    // file, found before the working directory changed; lockOpenError: the
    // errno with which the run's lock could not open the current directory
    // (0 when it could), which the run then meets instead of opening it
    // once more: a directory that opens now would go unlocked. Opens the
    // current directory and the terminal; the locale must already be set
    // (setlocale).
    HostPlatform(const Options& options, const OwnExecutable& own, int lockOpenError = 0);
    HostPlatform(const HostPlatform&) = delete;
    HostPlatform& operator=(const HostPlatform&) = delete;
    ~HostPlatform() = default;

    // DOS services.
    // A file system that cannot be asked ends the run with status 13 and
    // the cause on standard error, no figure made up in its place: where
    // the summary is about to begin, or at once from then on. The refusals
    // of the command line, before it, keep their codes.
    AllocationData AllocationInfo() override { return Measured(files_.AllocationInfo()); }
    ByteCount DriveFreeBytes() override { return Measured(files_.DriveFreeBytes()); }
    ByteCount DriveTotalBytes() override { return Measured(files_.DriveTotalBytes()); }
    // A current directory that cannot be listed, or an age rule without
    // the clock to apply it by, ends the run here, before the summary, with
    // status 13 and the cause on standard error.
    Text CurrentDirectory() override {
        if (const int err = files_.ClockFailure(); err != 0) EndWithHostFailure("cannot read the clock", err);
        std::string failedName;
        int err = 0;
        if (!files_.CurrentDirectoryListed(failedName, err)) {
            std::string what = "cannot list the current directory";
            if (!failedName.empty()) what += " at \"" + PrintableName(failedName) + "\"";
            EndWithHostFailure(what.c_str(), err);
        }
        summaryBegun_ = true;
        EndIfFileSystemFailed();
        return files_.CurrentDirectory();
    }
    // A directory the search had to read and could not, but for its
    // absence or a refusal, ends the run with 13 and the cause: "not
    // found" would say less than the truth.
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override {
        files_.FindFirstEntry(pattern, mask, entry);
        std::string directory;
        if (const int err = files_.UnreadDirectory(directory); err != 0)
            EndOnFailure(("cannot read the directory \"" + PrintableName(directory) + "\"").c_str(), err);
    }
    void FindNextEntry(SearchEntry& entry) override { files_.FindNextEntry(entry); }
    uint16_t LastDosError() override { return files_.LastDosError(); }
    FileHandle OpenExisting(const Text& name) override { return files_.OpenExisting(name); }
    ByteCount FileSizeOf(FileHandle file) override { return files_.FileSizeOf(file); }
    void CloseFile(FileHandle file) override { files_.CloseFile(file); }
    // Everything reported so far is written out before the file goes.
    // A JSON report tells of a file only once it has gone: until its
    // object is written out, a report that fails names the file on
    // standard error instead.
    void EraseFile(const Text& name) override {
        FlushReport();
        files_.EraseFile(name);
        if (json_ && files_.Erased(name)) unreportedErase_.assign(name.data, name.len);
    }
    // The words of the erase to come, as the report shows them, for a
    // signal that ends the run between the erase and their write (the text
    // report only: a JSON report tells of the file after it).
    void HoldBreaks(const Text* words) override;
    uint16_t TakeIoResult() override { return files_.TakeIoResult(); }
    // 80D3h (the console) when standard output is the controlling
    // terminal and the report is text, 0 (a file) for anything else.
    uint16_t DeviceInfo(uint16_t handle) override;
    // Standard output gets the bytes as report_text.h shows them: on the
    // terminal at once, elsewhere in large writes (report_writer.h). A
    // write that fails or stops short (a full disk, a closed standard
    // output) ends the process with 13 and one line on standard error; one
    // whose reader has gone (a closed pipe) ends it by SIGPIPE, with
    // nothing on standard error, unless the process was started with
    // SIGPIPE ignored. Other handles are ignored, and so is all text where
    // the report goes out as JSON.
    void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) override;
    // The running executable's path as /proc/self/exe resolves it; empty
    // where that cannot be known.
    Text ProgramPath() override;
    // The arguments as given; an empty one counts like any other.
    uint8_t ParameterCount() override;
    Text ParameterText(uint8_t n) override;
    // Writes out what is left of the report (a failure then ends with 13
    // instead), restores the terminal, writes the line that says why a
    // run ended as it did (codes 3 to 11) and ends the process.
    [[noreturn]] void ExitWithCode(uint8_t code) override;

    // Console services. Each first writes out what is held of the report,
    // so that what reaches the screen and the report keeps its order and
    // nothing listed waits behind a key.
    void ConsoleInit() override {}
    uint8_t CursorColumn() override { return terminal_.Column(); }
    uint8_t CursorRow() override { return terminal_.Row(); }
    void MoveCursor(uint8_t column, uint8_t row) override {
        FlushReport();
        terminal_.MoveTo(column, row);
    }
    void ClearToLineEnd() override {
        FlushReport();
        terminal_.ClearToLineEnd();
    }
    void ClearScreen() override {
        FlushReport();
        terminal_.ClearScreen();
    }
    bool KeyAvailable() override {
        FlushReport();
        return terminal_.KeyAvailable();
    }
    uint8_t ReadKeyCode() override {
        FlushReport();
        return terminal_.ReadKeyCode();
    }
    void DiscardKeys() override {
        FlushReport();
        terminal_.DiscardKeys();
    }
    void ConsoleWrite(const Text& text) override {
        FlushReport();
        terminal_.Write(text.data, text.len);
    }
    void ConsoleWriteLine(const Text& text) override {
        FlushReport();
        terminal_.WriteLine(text.data, text.len);
    }

    // Hosted services.
    FileStamp LocalStamp(int64_t seconds) override;
    Text FileSystemName() override { return files_.FileSystemName(); }
    ByteCount OwnFile(Text& name) override { return files_.OwnFile(name); }
    ByteCount MeasuredFreeBytes(ByteCount wanted) override { return Measured(files_.MeasuredFreeBytes(wanted)); }
    DirectoryFigures Figures(uint16_t cluster) override;
    // What was kept out and what this user may not do (summary_remarks.h),
    // and what blocks shared with other files leave out of the figures.
    bool SummaryRemark(uint8_t n, Text& line) override;
    uint32_t PlaceOf(const SearchEntry& entry) override { return files_.PlaceOf(entry); }
    // A directory of a tree found gone here gets its line on standard
    // error, once.
    bool EntryAt(uint32_t place, SearchEntry& entry) override {
        const bool found = files_.EntryAt(place, entry);
        if (!found) TellGoneDirectories();
        return found;
    }
    void EntrySoon(uint32_t place) override { files_.EntrySoon(place); }
    bool KeptOutNow(const SearchEntry& entry) override { return files_.HeldUnderLock(entry.Name); }
    void KeptOutSoon() override { files_.LockTestSoon(); }
    bool EndRemark(uint8_t n, Text& line) override;
    bool SharedBlocksErased() override { return files_.SharedBlocksErased(); }
    // The figures of a refusal are kept; with --json each note is written
    // out as the report (a failure to write ends with 13 as above). Without
    // it, the final report's note ends an open report line first, so that
    // the final report begins a line of its own.
    void NoteSummary(const SummaryNote& note) override;
    void NoteTarget(const TargetNote& note) override;
    void NoteFile(const SearchEntry& entry, const FileNote& note) override;
    void HoldFileNote(const SearchEntry& entry, const FileNote& note) override;
    void NoteTargetCheck(const TargetCheckNote& note) override;
    void NoteEnd(const EndNote& note) override;

    // The limits (limits.h), measured on this directory (limit_measures.h).
    uint8_t LimitsVerdict(uint8_t targetVerdict) override;
    bool LimitsHold(bool targetHoldsByCount, bool groupEnd) override {
        return limits_.Hold(targetHoldsByCount, groupEnd);
    }
    bool LimitsBesideTargetHold() override { return limits_.BesideTargetHold(); }
    bool BrakeStops(const SearchEntry& entry, ByteCount counted, bool firstOfGroup) override;
    bool LimitsReached(const TargetCheckNote& note) override;
    bool LimitLine(LimitStage stage, uint16_t n, Text& line) override;
    bool LimitWords(uint8_t code, FileCount count, bool keep, Text& words) override;

    // Ends the report line that is open, if one is, so that what follows
    // (the final report) begins a line: on the terminal when its cursor is
    // not at a line's start, elsewhere when the report's last byte is no
    // line end. A write that fails ends the run as for any report write.
    void EndOpenReportLine();
    // Memory ran out (memory_exhausted.h): the report so far written out,
    // then the end of a failure of the system.
    [[noreturn]] void EndOnMemoryExhausted();

private:
    void AddReport(std::string_view bytes);
    // The listing's facts of a file for its JSON object.
    ListedFacts FactsOf(const SearchEntry& entry);
    void FlushReport() {
        if (!report_.Flush()) ReportFailed();
        NoteReportLineOpen(report_.WrittenLineOpen());
        if (eraseNoted_) unreportedErase_.clear();
        eraseNoted_ = false;
    }
    [[noreturn]] void ReportFailed();
    template <typename Figure>
    Figure Measured(Figure figure) {
        if (summaryBegun_) EndIfFileSystemFailed();
        return figure;
    }
    void EndIfFileSystemFailed() {
        if (files_.DriveFailure() != 0) EndOnFailure("cannot measure the file system", files_.DriveFailure());
    }
    // Writes out what is held of the report, ending a line left open, then
    // ends the run as EndWithHostFailure does.
    [[noreturn]] void EndOnFailure(const char* what, int err);
    void WriteJson(const std::string& lines);
    std::string RefusalReasonLine(uint8_t code);
    ByteCount RoomBytes(const std::string& argument, uint16_t cluster);
    std::string HeldOpenLine();
    void TellGoneDirectories();
    void TellEmptiedDirectories();

    const bool json_;  // the report goes out as JSON Lines, the text nowhere
    // What the core is handed (core_parameters.h); before files_, which
    // reads the parameters.
    const CoreParameters core_;
    HostTerminal terminal_;
    HostFiles files_;
    ShownText shown_;
    bool stdoutIsNoTerminal_;  // standard output is no terminal: LF ends a report line
    ReportWriter report_;
    std::string written_;  // the latest write of the core as it leaves (WriteHandle): its room kept
    JsonReport jsonReport_;
    RefusalFacts refusal_;
    RunLimits limits_;
    std::unique_ptr<LimitMeasures> measures_;  // once the limits are checked
    TargetNote heldTarget_;                    // the target's JSON waits for the limits
    std::vector<std::string> limitLines_;      // the lines of the stage being written
    bool summaryBegun_ = false;    // the core has asked for the directory of the summary
    std::vector<std::string> remarks_;  // the summary's own lines, made when the first is asked for
    // The lines before the final report: the files held under a lock, how
    // many directories a recursive run emptied.
    std::vector<std::string> endRemarks_;
    bool endRemarksMade_ = false;
    std::string eraseWords_;       // the words of an erase to come, as standard output takes them
    std::string unreportedErase_;  // a file erased that the JSON report has not told of yet
    bool eraseNoted_ = false;      // ... whose object is held, to go out at the next flush
};

}  // namespace kova::host

#endif
