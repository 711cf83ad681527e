// The limits of a run (see limits.h).
#include "platform/hosted/run/limits.h"

#include <limits>
#include <utility>

#include "base/finish.h"
#include "engine/number_conversion.h"
#include "platform/hosted/run/json_report.h"
#include "platform/hosted/run/json_text.h"
#include "platform/hosted/run/options.h"
#include "platform/hosted/run/size_fault_text.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

// Turns the limit options of a run into a list of limits, decides whether the run may start,
// counts each erase against them and words the outcome. Verdict comes first and once: it fills the
// list from the options and the measured facts, and later calls work on that same list. While
// files go, Erased moves each limit's running figure, Hold says when to stop and BrakeStops says
// when the next files would be too many. Reached then sets measured figures against what was
// asked, and Lines, Words and Json report the state it leaves. When no option is given the object
// is inactive: verdicts pass the core's own answer through and the report texts stay empty.
Text TextOfString(const std::string& s) {
    Text t;
    t.Append(s.data(), s.size());
    return t;
}

// Text from the command line goes through here before it enters a message or report line. Json
// takes the raw text instead, since AppendJsonString does its own escaping.
std::string Shown(const std::string& given) { return PrintableName(given); }

// A stamp as the report shows a time: "2027-01-04 16:55:54".
std::string TimeText(int64_t seconds) {
    // The 'T' serves as the anchor: with it at index 10, the cut after t + 9 = 19 characters keeps
    // "2027-01-04 16:55:54" and drops the fraction and the offset. A stamp with no local time
    // comes back empty, has no 'T', and is shown as plain seconds.
    std::string iso = IsoLocalTime(seconds, 0);
    const size_t t = iso.find('T');
    if (t == std::string::npos) return std::to_string(seconds) + " s";
    iso[t] = ' ';
    return iso.substr(0, t + 9);
}

// These strings are the values of "limit" in the JSON report, so a change here changes what its
// readers must match.
const char* KindName(LimitKind k) {
    switch (k) {
        case LimitKind::Free: return "free_bytes";
        case LimitKind::Size: return "max_size";
        case LimitKind::Age: return "older_than";
        case LimitKind::Inodes: return "free_inodes";
        case LimitKind::Room: return "room_for";
    }
    return "";
}

// Three names give "a, b and c", two give "a and b", one stands alone, and an empty list gives an
// empty string.
std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += i + 1 == names.size() ? " and " : ", ";
        s += names[i];
    }
    return s;
}

}  // namespace

bool LimitOptions::Any() const {
    // A brake or --whole-groups alone is enough to make the run active. Verdict then refuses it if
    // no limit and no free-space target goes with it.
    return AnyLimit() || !startBelow.empty() || !startAbove.empty() || !startInodesBelow.empty() || !maxDelete.empty() ||
           !maxDeleteBytes.empty() || wholeGroups;
}

bool ParseLimitSize(const std::string& text, ByteCount whole, ByteCount& value, std::string& fault) {
    const Text t = TextOfString(text);
    const ConvertedNumber n = ConvertNumber(t);
    // A percent is worked out against whole, so the caller chooses what it is a percent of: the
    // file system's bytes for sizes, its inodes for --free-inodes. This branch writes value even
    // when it fails, so a caller must not use value after false.
    if (n.Percent) {
        value = PercentOf(t, whole);
        if (value > 0) return true;
        fault = "is a percent of a file system whose size is not known";
        return false;
    }
    // ErrorAt of 0 means the text was read to the end without a fault. A plain 0 reads well too
    // but is refused, and since SizeFaultText may have no phrase for it, the fallback below
    // supplies one.
    if (n.ErrorAt == 0 && n.Value > 0) {
        value = n.Value;
        return true;
    }
    fault = SizeFaultText(text);
    if (fault.empty()) fault = "must be more than 0";
    return false;
}

// active_ is computed from options_, not from the parameter, which has already been moved from.
// This relies on options_ being declared before active_ in the class, because members are
// initialized in that order.
RunLimits::RunLimits(LimitOptions options, std::string freeTarget, int64_t minAge, int64_t now)
    : options_(std::move(options)),
      freeTarget_(std::move(freeTarget)),
      minAge_(minAge),
      started_(now),
      active_(options_.Any()) {}

int64_t RunLimits::AgeCutoff() const {
    int64_t age = 0;
    // An age that does not parse gives 0 here without a message; Parse reads the same text again
    // and refuses it with a reason. With a start at 10000 and an age of 10m, the cutoff is 10000 -
    // 600 = 9400.
    if (options_.olderThan.empty() || !ParseAge(options_.olderThan, age)) return 0;
    // A run begins after the epoch, so no age takes the cutoff below the
    // earliest stamp there is.
    return started_ - age;
}

// Always answers false, so that a check can record its reason and fail in a single return
// statement.
bool RunLimits::Refuse(std::string reason) {
    reason_ = std::move(reason);
    return false;
}

// Reads every option against the facts; false with the reason set at the
// first that is wrong.
bool RunLimits::Parse(const LimitFacts& f) {
    std::string fault;
    // The three start marks are checked before any limit is read, since a mark only gates the
    // limit it belongs to. This also means that a run which passes Parse with no limits holds only
    // a brake or --whole-groups.
    if (!options_.startBelow.empty() && freeTarget_.empty())
        return Refuse("--start-below=" + Shown(options_.startBelow) +
                      ": a start mark of the free space needs a free-space target ('#SIZE' or '$FILE')");
    if (!options_.startAbove.empty() && options_.maxSize.empty())
        return Refuse("--start-above=" + Shown(options_.startAbove) + ": a start mark of what the directory holds "
                      "needs --max-size");
    if (!options_.startInodesBelow.empty() && options_.freeInodes.empty())
        return Refuse("--start-inodes-below=" + Shown(options_.startInodesBelow) +
                      ": a start mark of the free inodes needs --free-inodes");
    if (!options_.maxSize.empty()) {
        Limit l;
        l.kind = LimitKind::Size;
        l.given = "--max-size=" + options_.maxSize;
        if (!ParseLimitSize(options_.maxSize, f.total, l.asked, fault)) return Refuse(Shown(l.given) + ": " + fault);
        l.before = l.now = f.held;
        if (!options_.startAbove.empty()) {
            l.mark = "--start-above=" + options_.startAbove;
            if (!ParseLimitSize(options_.startAbove, f.total, l.markValue, fault))
                return Refuse(Shown(l.mark) + ": " + fault);
            // The mark may equal the limit but not lie below it. With a limit of 100 and a mark of
            // 120, a directory holding 110 is left alone, while one holding 121 is brought down to
            // 100, which leaves room to grow before the next run has work.
            if (l.markValue < l.asked)
                return Refuse(Shown(l.mark) + " (" + std::to_string(l.markValue) + " bytes) is below " +
                              Shown(l.given) + " (" + std::to_string(l.asked) +
                              " bytes): the run would start before the directory holds what it may");
            // Strictly above: a directory that holds exactly the mark has not crossed it.
            l.takesPart = f.held > l.markValue;
        }
        limits_.push_back(l);
    }
    if (!options_.olderThan.empty()) {
        Limit l;
        l.kind = LimitKind::Age;
        l.given = "--older-than=" + options_.olderThan;
        int64_t age = 0;
        if (!ParseAge(options_.olderThan, age))
            return Refuse(Shown(l.given) + ": is no age (a whole number of seconds, or one with s, m, h, d or w "
                                           "after it: 90, 30s, 10m, 2h, 7d, 2w)");
        // An age equal to --min-age is refused as well as a smaller one, for then the two options
        // would leave no file both old enough to take part and past the limit.
        if (minAge_ > 0 && age <= minAge_)
            return Refuse(Shown(l.given) + ": must be more than --min-age (" + std::to_string(minAge_) +
                          " s), or no file older than it could take part");
        // The age limit uses its fields differently from the others: asked is a cutoff stamp,
        // before is the oldest stamp, and now is a number of files. Code that compares asked with
        // now must therefore treat Age apart.
        l.asked = AgeCutoff();
        l.before = f.anyFile ? f.oldest : 0;
        l.now = f.olderCount;
        limits_.push_back(l);
    }
    if (!options_.freeInodes.empty()) {
        Limit l;
        l.kind = LimitKind::Inodes;
        l.given = "--free-inodes=" + options_.freeInodes;
        // Tested before the value is read, so that a percent of no inodes gets this reason and not
        // the general one about an unknown size.
        if (f.totalInodes <= 0)
            return Refuse(Shown(l.given) + ": the file system at \"" + Shown(f.fileSystem) +
                          "\" counts no inodes, so it has no free inodes to ask for");
        if (!ParseLimitSize(options_.freeInodes, f.totalInodes, l.asked, fault))
            return Refuse(Shown(l.given) + ": " + fault);
        l.before = l.now = f.freeInodes;
        if (!options_.startInodesBelow.empty()) {
            l.mark = "--start-inodes-below=" + options_.startInodesBelow;
            if (!ParseLimitSize(options_.startInodesBelow, f.totalInodes, l.markValue, fault))
                return Refuse(Shown(l.mark) + ": " + fault);
            // The order is the reverse of --start-above, because free inodes are to rise. With 800
            // asked and a mark of 500, a run at 600 free does nothing, and one at 499 erases until
            // 800 are free.
            if (l.markValue > l.asked)
                return Refuse(Shown(l.mark) + " (" + std::to_string(l.markValue) + " inodes) is above " +
                              Shown(l.given) + " (" + std::to_string(l.asked) +
                              " inodes): the run would start with its limit met");
            l.takesPart = f.freeInodes < l.markValue;
        }
        limits_.push_back(l);
    }
    if (!options_.roomFor.empty()) {
        Limit l;
        l.kind = LimitKind::Room;
        l.given = "--room-for=" + options_.roomFor;
        if (f.roomBytes <= 0) {
            // Makes Verdict answer kFinishBadFile instead of kFinishBadSpace for this refusal, and
            // lets Words name the file.
            badFile_ = true;
            return Refuse(Shown(l.given) + ": nothing of that name was found, or it takes no space");
        }
        // before and now stay 0 here, as the free space is not among the facts; Verdict fills them
        // in once Parse has succeeded.
        l.asked = f.roomBytes;
        limits_.push_back(l);
    }
    if (!options_.maxDelete.empty()) {
        uint64_t n = 0;
        // A count beyond the signed range is refused, since the cast below could turn it negative
        // and a negative maxDelete_ means no brake. 0 is accepted and stops the run before its
        // first file.
        if (!ParseFileCount(options_.maxDelete, n) || n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return Refuse("--max-delete=" + Shown(options_.maxDelete) + ": is no number of files (a whole number, 0 "
                                                                        "or more)");
        maxDelete_ = static_cast<int64_t>(n);
    }
    // Without the option the second test is not evaluated, and maxDeleteBytes_ keeps its -1.
    // Unlike the file count, a byte brake of 0 is refused, because ParseLimitSize wants more than
    // 0.
    if (!options_.maxDeleteBytes.empty() &&
        !ParseLimitSize(options_.maxDeleteBytes, f.total, maxDeleteBytes_, fault))
        return Refuse("--max-delete-bytes=" + Shown(options_.maxDeleteBytes) + ": " + fault);
    return true;
}

uint8_t RunLimits::Verdict(const LimitFacts& facts, ByteCount freeBytes, const TargetNote& target,
                           uint8_t targetVerdict) {
    // Set even for an inactive run. Words stays silent until then, as before a verdict there is
    // nothing of the limits to report.
    verdictGiven_ = true;
    if (!active_) return targetVerdict;
    // The free-space target must be added before Parse appends the others: further down it is
    // taken to be the first entry of the list.
    if (!freeTarget_.empty()) {
        Limit l;
        l.kind = LimitKind::Free;
        l.given = freeTarget_;
        l.asked = target.Asked;
        l.before = l.now = freeBytes;
        limits_.push_back(l);
    }
    if (!Parse(facts)) return badFile_ ? kFinishBadFile : kFinishBadSpace;
    // The comma expression stores the reason through Refuse, drops its false and returns the
    // finish code.
    if (limits_.empty())
        return Refuse("the brake and --whole-groups steer a run that has a limit: give --max-size, --older-than, "
                      "--free-inodes, '#SIZE' or '$FILE'"),
               kFinishBadSpace;
    for (Limit& l : limits_)
        if (l.kind == LimitKind::Room) l.before = l.now = freeBytes;
    // The pointer is taken only now, after the last push_back; taken earlier, it could dangle when
    // the vector grows.
    Limit* free = !freeTarget_.empty() ? &limits_.front() : nullptr;
    if (free != nullptr && !options_.startBelow.empty()) {
        std::string fault;
        free->mark = "--start-below=" + options_.startBelow;
        if (!ParseLimitSize(options_.startBelow, facts.total, free->markValue, fault))
            return Refuse(Shown(free->mark) + ": " + fault), kFinishBadSpace;
        // The mark of the free space is checked here and not in Parse, as the amount asked comes
        // from the core's target. A mark equal to it is allowed: free space below the mark is then
        // also below the target.
        if (free->markValue > free->asked)
            return Refuse(Shown(free->mark) + " (" + std::to_string(free->markValue) + " bytes) is above the free "
                          "space " + Shown(free->given) + " asks (" + std::to_string(free->asked) +
                          " bytes): the run would start with its target met"),
                   kFinishBadSpace;
        free->takesPart = freeBytes < free->markValue;
    }
    // Beyond the file system itself, whether or not its mark is crossed.
    for (const Limit& l : limits_) {
        // --max-size and the age limit have no entry, since neither asks the file system to
        // provide an amount. The free-space target relies on the core's verdict, the other two
        // compare with the totals.
        const bool beyond = (l.kind == LimitKind::Free && targetVerdict == kFinishLargerThanDisk) ||
                            (l.kind == LimitKind::Room && l.asked > facts.total) ||
                            (l.kind == LimitKind::Inodes && l.asked > facts.totalInodes);
        if (beyond) failing_.push_back(l.given);
    }
    if (!failing_.empty()) {
        reason_ = Join(failing_) + ": asks more than the file system at \"" + Shown(facts.fileSystem) + "\" has (" +
                  std::to_string(facts.total) + " bytes, " + std::to_string(facts.totalInodes) + " inodes)";
        return kFinishLargerThanDisk;
    }
    noneTakePart_ = true;
    for (const Limit& l : limits_)
        if (l.takesPart) noneTakePart_ = false;
    // With every limit behind an uncrossed mark the run ends here as a success, even if some of
    // those limits do not hold.
    if (noneTakePart_) return kFinishEnoughSpace;
    bool allHold = true;
    for (const Limit& l : limits_) {
        if (!l.takesPart) continue;
        bool holds = false, unreachable = false;
        switch (l.kind) {
            case LimitKind::Free:
                holds = target.ToFree <= 0;
                unreachable = targetVerdict == kFinishLargerThanDirectory;
                break;
            case LimitKind::Size:
                holds = facts.held <= l.asked;
                // What would remain after erasing all that takes part is compared with the limit:
                // 100 held, 30 of it reachable and 60 asked leaves 70, which is too much.
                unreachable = facts.held - facts.heldReachable > l.asked;
                break;
            // No unreachable case: olderCount covers only files that take part, so erasing them
            // brings it to 0.
            case LimitKind::Age: holds = facts.olderCount == 0; break;
            case LimitKind::Room:
                holds = freeBytes >= l.asked;
                // The shortfall is set against what the core says erasing can free. If it is
                // negative the limit already holds, and the test below ignores unreachable.
                unreachable = l.asked - freeBytes > target.Reachable;
                break;
            case LimitKind::Inodes:
                holds = facts.freeInodes >= l.asked;
                unreachable = facts.freeInodes + facts.inodesReachable < l.asked;
                break;
        }
        if (!holds && unreachable) failing_.push_back(l.given);
        allHold = allHold && holds;
    }
    if (!failing_.empty()) {
        reason_ = Join(failing_) + ": the files that take part cannot meet it, even all erased (the directory holds " +
                  std::to_string(facts.held) + " bytes, of which they take off " +
                  std::to_string(facts.heldReachable) + "; " + std::to_string(facts.freeInodes) +
                  " inodes are free, and they would free " + std::to_string(facts.inodesReachable) + ")";
        return kFinishLargerThanDirectory;
    }
    // One limit that takes part and does not hold is enough to start the run.
    return allHold ? kFinishEnoughSpace : kFinishDone;
}

void RunLimits::Erased(const FileEffect& effect, ByteCount counted) {
    ++deleted_;
    deletedBytes_ += counted;
    // Limits behind an uncrossed mark are counted too, so that their figures in the report stay
    // current. Free space grows by the counted bytes, while what the directory holds shrinks by
    // effect.held, a separate measure that may differ.
    for (Limit& l : limits_) {
        switch (l.kind) {
            case LimitKind::Free:
            case LimitKind::Room: l.now += counted; break;
            case LimitKind::Size: l.now -= effect.held; break;
            case LimitKind::Age: l.now -= effect.older ? 1 : 0; break;
            case LimitKind::Inodes: l.now += effect.inodes; break;
        }
    }
}

bool RunLimits::HoldsNow(const Limit& l, bool targetHoldsByCount) const {
    switch (l.kind) {
        // The core's judgement decides for its own target; the running figure in now serves the
        // report and the preview.
        case LimitKind::Free: return targetHoldsByCount;
        case LimitKind::Size: return l.now <= l.asked;
        case LimitKind::Age: return l.now <= 0;
        case LimitKind::Inodes:
        case LimitKind::Room: return l.now >= l.asked;
    }
    return true;
}

bool RunLimits::Hold(bool targetHoldsByCount, bool groupEnd) const {
    // Without limits the answer at a group's end is false, whatever the target's count says.
    if (!active_) return targetHoldsByCount && !groupEnd;
    // Under --whole-groups a limit met in the middle of a group does not stop the run; the
    // question is only answered at the group's end.
    if (options_.wholeGroups && !groupEnd) return false;
    for (const Limit& l : limits_)
        if (l.takesPart && !HoldsNow(l, targetHoldsByCount)) return false;
    return true;
}

bool RunLimits::BesideTargetHold() const {
    // The true handed to HoldsNow has no effect, since only the free-space kind reads it and that
    // kind is skipped here.
    for (const Limit& l : limits_)
        if (l.takesPart && l.kind != LimitKind::Free && !HoldsNow(l, true)) return false;
    return true;
}

bool RunLimits::BrakeStops(int64_t count, ByteCount bytes, const std::string& name) {
    const std::string before = " stops the run before \"" + Shown(name) + "\"";
    const std::string done = std::to_string(deleted_) + " file(s) and " + std::to_string(deletedBytes_) + " bytes";
    // Compares with what is left of the allowance, so the sum of both counts is never formed. With
    // a brake of 10 and 8 deleted, 2 more files pass and 3 stop the run. When both brakes would
    // stop it, the file count is the one named.
    if (maxDelete_ >= 0 && count > maxDelete_ - deleted_) {
        brakeLine_ = ">>> The brake --max-delete=" + Shown(options_.maxDelete) + before + ", at " + done + ".";
        return true;
    }
    if (maxDeleteBytes_ >= 0 && bytes > maxDeleteBytes_ - deletedBytes_) {
        brakeLine_ = ">>> The brake --max-delete-bytes=" + Shown(options_.maxDeleteBytes) + before + ", at " +
                     done + ".";
        return true;
    }
    return false;
}

bool RunLimits::Reached(const MeasuredAfter& after, bool targetReached, bool preview) {
    if (!active_) return targetReached;
    preview_ = preview;
    // From here on the list names the limits missed at the end, which Words puts into the final
    // line.
    failing_.clear();
    bool all = true;
    for (Limit& l : limits_) {
        int64_t value = l.now;
        switch (l.kind) {
            case LimitKind::Free:
            case LimitKind::Room: value = after.free; break;
            case LimitKind::Size: value = after.held; break;
            case LimitKind::Age: value = after.olderLeft; break;
            case LimitKind::Inodes: value = after.freeInodes; break;
        }
        // A figure of -1 was not measured, and a preview has erased nothing to measure; both fall
        // back to the run's own count. A measured 0 is valid and is used.
        l.measured = !preview && value >= 0;
        l.after = l.measured ? value : l.now;
        switch (l.kind) {
            case LimitKind::Free:
            case LimitKind::Room: l.reached = l.after >= l.asked; break;
            case LimitKind::Size: l.reached = l.after <= l.asked; break;
            case LimitKind::Age: l.reached = l.after <= 0; break;
            case LimitKind::Inodes: l.reached = l.after >= l.asked; break;
        }
        // The figures above are set for limits that take no part as well, because Json writes
        // them, but only those that take part can make the run fall short.
        if (!l.takesPart) continue;
        if (!l.reached) failing_.push_back(l.given);
        all = all && l.reached;
    }
    return all;
}

std::string RunLimits::Line(const Limit& l) const {
    std::string s = ">>> Limit " + Shown(l.given) + ": ";
    switch (l.kind) {
        case LimitKind::Free:
        case LimitKind::Room:
            s += "at least " + std::to_string(l.asked) + " bytes free, " + std::to_string(l.before) + " free now";
            break;
        case LimitKind::Size:
            s += "at most " + std::to_string(l.asked) + " bytes held, " + std::to_string(l.before) + " held now";
            break;
        case LimitKind::Age:
            // The age line prints now, which Erased lowers, so the summary must be asked for
            // before the first erase to show the starting count.
            s += "no file before " + TimeText(l.asked) + ", " + std::to_string(l.now) + " now";
            if (l.now > 0) s += " (oldest " + TimeText(l.before) + ")";
            break;
        case LimitKind::Inodes:
            s += "at least " + std::to_string(l.asked) + " inodes free, " + std::to_string(l.before) + " free now";
            break;
    }
    if (!l.mark.empty()) {
        s += "; its start mark " + Shown(l.mark) + " (" + std::to_string(l.markValue) +
             (l.kind == LimitKind::Inodes ? " inodes) is " : " bytes) is ");
        s += l.takesPart ? "crossed" : "not crossed: it takes no part";
    }
    return s + ".";
}

std::string RunLimits::EndLine(const Limit& l) const {
    std::string s = ">>> Limit " + Shown(l.given);
    // The wording separates a fact from a forecast: "holds" needs a measured figure, "would hold"
    // rests on the run's count.
    if (l.measured)
        s += l.reached ? " holds: " : " is not reached: ";
    else
        s += l.reached ? " would hold: " : " would not be reached: ";
    switch (l.kind) {
        case LimitKind::Free:
        case LimitKind::Room: s += std::to_string(l.after) + " bytes free"; break;
        case LimitKind::Size: s += std::to_string(l.after) + " bytes held"; break;
        case LimitKind::Age: s += std::to_string(l.after) + " file(s) older left"; break;
        case LimitKind::Inodes: s += std::to_string(l.after) + " inodes free"; break;
    }
    return s + (l.measured ? ", measured." : ", counted.");
}

std::vector<std::string> RunLimits::Lines(LimitStage stage) const {
    std::vector<std::string> lines;
    if (!active_) return lines;
    switch (stage) {
        case LimitStage::Summary:
            for (const Limit& l : limits_) lines.push_back(Line(l));
            break;
        case LimitStage::End:
            // The summary lists a limit with an uncrossed mark and says that it takes no part; the
            // end leaves it out, as it had no say in the result.
            for (const Limit& l : limits_)
                if (l.takesPart) lines.push_back(EndLine(l));
            break;
        case LimitStage::Brake:
            if (!brakeLine_.empty()) lines.push_back(brakeLine_);
            break;
    }
    return lines;
}

std::string RunLimits::Words(uint8_t code, int64_t count, bool keep) const {
    // An empty answer tells the caller that the limits have no words of their own for this code.
    // Several cases below also return it when the reason or the names are missing, as the code may
    // then not stem from a limit.
    if (!active_ || !verdictGiven_) return {};
    const std::string files = ">>> " + std::to_string(count) + (keep ? " file(s) could have been deleted" : " file(s) deleted");
    std::vector<std::string> shown;
    for (const std::string& g : failing_) shown.push_back(Shown(g));
    switch (code) {
        case kFinishEnoughSpace:
            if (limits_.empty()) return {};
            if (noneTakePart_) return ">>> No start mark is crossed, no file deleted ";
            // A limit whose mark is not crossed need not hold.
            for (const Limit& l : limits_)
                if (!l.takesPart) return ">>> Every limit that takes part holds, no file deleted ";
            return ">>> Every limit holds, no file deleted ";
        case kFinishBadSpace: return reason_.empty() ? std::string() : ">>> Error in the limits ";
        case kFinishBadFile: return badFile_ ? ">>> Error in file \"" + Shown(options_.roomFor) + "\" " : std::string();
        case kFinishLargerThanDisk:
            return shown.empty() ? std::string() : ">>> Error: " + Join(shown) + " asks more than the file system has ";
        case kFinishLargerThanDirectory:
            return shown.empty() ? std::string()
                                 : ">>> Error: the files that take part cannot meet " + Join(shown) + " ";
        case kFinishBrake: return files + ", stopped by the brake ";
        case kFinishTargetNotReached:
            return shown.empty() || limits_.empty() ? std::string() : files + ", " + Join(shown) + " not reached ";
        default: return {};
    }
}

std::string RunLimits::Json(bool withAfter) const {
    std::string s = "[";
    for (const Limit& l : limits_) {
        // A size above 1 means that something follows the opening bracket, so a comma is due.
        if (s.size() > 1) s += ',';
        s += "{\"limit\":\"";
        s += KindName(l.kind);
        s += "\",\"given\":";
        AppendJsonString(s, l.given);
        s += ",\"asked\":" + std::to_string(l.asked);
        // Only an age limit with no older file and no oldest stamp gives null. Once the run has
        // erased the older files now is 0 too, but a nonzero before keeps the stamp in the report.
        const bool noOldest = l.kind == LimitKind::Age && l.now == 0 && l.before == 0;
        s += ",\"before\":" + (noOldest ? std::string("null") : std::to_string(l.before));
        s += std::string(",\"takes_part\":") + (l.takesPart ? "true" : "false");
        s += ",\"start_mark\":" + (l.mark.empty() ? std::string("null") : std::to_string(l.markValue));
        // These fields mean something only after Reached has filled them, so the summary asks
        // without them.
        if (withAfter) {
            s += ",\"after\":" + std::to_string(l.after);
            s += std::string(",\"measured\":") + (l.measured ? "true" : "false");
            s += std::string(",\"reached\":") + (l.reached ? "true" : "false");
        }
        s += '}';
    }
    return s + "]";
}

}  // namespace kova::host
