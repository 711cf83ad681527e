// The report as JSON Lines (see json_report.h).
#include "platform/hosted/run/json_report.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

#include "base/finish.h"
#include "platform/hosted/run/json_text.h"
#include "platform/hosted/run/usage.h"

namespace kova::host {
namespace {

std::string_view TextView(const Text* t) { return t == nullptr ? std::string_view() : std::string_view(t->data, t->len); }

// The final line's words: without the ">>> " before them and the blank
// that comes before the bracketed code.
std::string_view MessageWords(std::string_view message) {
    if (message.substr(0, 4) == ">>> ") message.remove_prefix(4);
    while (!message.empty() && message.back() == ' ') message.remove_suffix(1);
    return message;
}

const char* FateName(FileFate fate) {
    switch (fate) {
        case FileFate::Deleted: return "deleted";
        case FileFate::WouldBeDeleted: return "would_be_deleted";
        case FileFate::Listed: return "listed";
        // "@", the one mode that keeps a file it lists, is refused with
        // --json (code 11), so no report has this fate yet; it is named
        // so that the report stays true should the two ever go together.
        case FileFate::Kept: return "kept";
    }
    return "listed";
}

// The value's decimal digits at p, with zeros before them to make at
// least width; answers the end.
char* PutPadded(char* p, unsigned long long value, int width) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    for (auto n = static_cast<int>(r.ptr - digits); n < width; ++n) *p++ = '0';
    return std::copy(digits, r.ptr, p);
}

// A field of a time after its separator: two digits, more only where an
// offset of more than 99 hours would have them.
char* PutTwo(char* p, char before, long value) {
    *p++ = before;
    if (value < 0 || value > 99) return PutPadded(p, static_cast<unsigned long long>(value), 2);
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// "+02:00", with the seconds where an old local time has them.
char* PutOffset(char* p, long gmtoff) {
    const long a = gmtoff < 0 ? -gmtoff : gmtoff;
    p = PutTwo(p, gmtoff < 0 ? '-' : '+', a / 3600);
    p = PutTwo(p, ':', a / 60 % 60);
    return a % 60 != 0 ? PutTwo(p, ':', a % 60) : p;
}

// What the files gave back so far; nothing where the run only lists.
void Freed(JsonObject& o, bool listingOnly, ByteCount freed) {
    if (listingOnly)
        o.Raw("freed_bytes", "null");
    else
        o.Number("freed_bytes", freed);
}

}  // namespace

std::string IsoLocalTime(int64_t seconds, uint32_t nanoseconds) {
    const auto t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (static_cast<int64_t>(t) != seconds || localtime_r(&t, &tm) == nullptr) return {};
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    char buf[80];
    char* p = buf;
    // A year past 9999 or before 0 takes the sign of ISO 8601's wider form.
    if (year < 0 || year > 9999) *p++ = year < 0 ? '-' : '+';
    p = PutPadded(p, static_cast<unsigned long long>(year < 0 ? -year : year), 4);
    p = PutTwo(p, '-', tm.tm_mon + 1);
    p = PutTwo(p, '-', tm.tm_mday);
    p = PutTwo(p, 'T', tm.tm_hour);
    p = PutTwo(p, ':', tm.tm_min);
    p = PutTwo(p, ':', tm.tm_sec);
    *p++ = '.';
    p = PutPadded(p, nanoseconds, 9);
    p = PutOffset(p, tm.tm_gmtoff);
    return std::string(buf, p);
}

std::string JsonReport::Summary(const SummaryNote& note, std::string_view fileSystem, const KeptOutTally& keptOut,
                                bool mayErase) {
    JsonObject o("summary");
    o.String("version", ProgramVersion());
    o.String("directory", TextView(note.Directory));
    o.String("file_system", fileSystem);
    o.Known("total_bytes", note.Total).Known("free_bytes", note.Free).Number("block_size", note.Cluster);
    o.Number("uses_bytes", note.Uses).Number("erasable_bytes", note.Erasable).Number("own_bytes", note.Own);
    o.Raw("may_erase", mayErase ? "true" : "false");
    JsonObject reasons;  // every reason, so that a reader need not test for a key
    for (size_t r = 0; r < kKeptOutReasons; ++r) {
        JsonObject figure;
        figure.Number("files", static_cast<int64_t>(keptOut.by[r].files)).Number("bytes", keptOut.by[r].bytes);
        reasons.Raw(kKeptOutWords[r].key, "{" + figure.Members() + "}");
    }
    o.Raw("kept_out", "{" + reasons.Members() + "}");
    o.Known("shared_bytes", sharedBytes_);
    summary_ = o.Members();
    summaryHeld_ = true;
    return {};
}

std::string JsonReport::Target(const TargetNote& note) {
    JsonObject o;
    o.Number("asked_bytes", note.Asked).Number("to_free_bytes", note.ToFree);
    o.Number("reachable_bytes", note.Reachable);
    target_ = "{" + o.Members() + "}";
    return TakeSummary();
}

std::string JsonReport::File(std::string_view name, const FileNote& note, const ListedFacts& facts) {
    std::string lines = TakeSummary();
    freed_ = note.Freed;
    if (note.Fate != FileFate::Kept) ++processed_;
    return lines + FileLine(name, note, facts);
}

std::string JsonReport::HeldFile(std::string_view name, const FileNote& note, const ListedFacts& facts) const {
    return (summaryHeld_ ? SummaryLine() : std::string()) + FileLine(name, note, facts);
}

std::string JsonReport::FileLine(std::string_view name, const FileNote& note, const ListedFacts& facts) const {
    JsonObject o("file");
    o.String("name", name).Number("group", note.Group).Number("counted_bytes", note.Counted);
    const std::string mtime = facts.known ? IsoLocalTime(facts.mtimeSeconds, facts.mtimeNanoseconds) : "";
    if (facts.known)
        o.Number("size", facts.apparentSize);
    else
        o.Raw("size", "null");
    if (mtime.empty())
        o.Raw("mtime", "null");
    else
        o.String("mtime", mtime);
    o.String("fate", FateName(note.Fate)).Number("listed_bytes", note.Listed);
    Freed(o, listingOnly_, note.Freed);
    return std::move(o).Line();
}

std::string JsonReport::TargetCheck(const TargetCheckNote& note) {
    reached_ = note.Reached ? "true" : "false";
    measured_ = note.Measured < 0 ? "null" : std::to_string(note.Measured);
    return TakeSummary();
}

std::string JsonReport::End(const EndNote& note) {
    std::string lines = TakeSummary();
    JsonObject o("end");
    o.Number("code", note.Code).String("message", MessageWords(TextView(note.Message)));
    // The files the run got through, also where its final line gives no
    // count (a file that could not be deleted ended it).
    o.Number("count", processed_);
    Freed(o, listingOnly_, freed_);
    // Enough free space already is a target reached without erasing.
    o.Raw("target_reached", note.Code == kFinishEnoughSpace ? "true" : reached_);
    o.Raw("measured_free_bytes", measured_);
    JsonObject locked;
    locked.Number("files", static_cast<int64_t>(lockedFiles_)).Number("bytes", lockedBytes_);
    o.Raw("held_under_lock", "{" + locked.Members() + "}");
    if (!limits_.empty()) o.Raw("limits", endLimits_.empty() ? limits_ : endLimits_);
    return lines + std::move(o).Line();
}

std::string JsonReport::TakeSummary() {
    if (!summaryHeld_) return {};
    summaryHeld_ = false;
    return SummaryLine();
}

std::string JsonReport::SummaryLine() const {
    const std::string limits = limits_.empty() ? std::string() : ",\"limits\":" + limits_;
    return "{" + summary_ + ",\"target\":" + target_ + limits + "}\n";
}

}  // namespace kova::host
