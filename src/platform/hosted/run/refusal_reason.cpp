// Why a run was refused (see refusal_reason.h).
#include "platform/hosted/run/refusal_reason.h"

#include "base/finish.h"
#include "platform/hosted/run/size_fault_text.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

std::string Quoted(const std::string& text) { return "'" + PrintableName(text) + "'"; }

std::string Bytes(ByteCount n) { return std::to_string(n) + " bytes"; }

const std::string& Parameter(const RefusalFacts& f, size_t n) {
    static const std::string kNone;
    return n < f.parameters.size() ? f.parameters[n] : kNone;
}

// The mode came from an option and stands first in the parameters.
bool ModeFromOption(const RefusalFacts& f) {
    return !f.modeOption.empty() && f.conflict != ParameterConflict::ModeTwice;
}

// The mode as the user gave it, quoted, and ": ".
std::string ModeHead(const RefusalFacts& f) {
    return Quoted(ModeFromOption(f) ? f.modeOption : Parameter(f, 0)) + ": ";
}

// What follows the mode letter.
std::string Argument(const RefusalFacts& f) {
    const std::string& first = Parameter(f, 0);
    return first.empty() ? std::string() : first.substr(1);
}

// The number conversion's own word on what is wrong with the size.
std::string BadSize(const RefusalFacts& f) {
    const std::string phrase = SizeFaultText(Argument(f));
    return phrase.empty() ? "no size the run can take" : phrase;
}

std::string FileNotFound(const RefusalFacts& f) {
    if (Argument(f).empty()) return ModeFromOption(f) ? "no file named" : "no file named after the mode letter";
    switch (f.lookup) {
        case FileLookup::NothingFound: break;
        case FileLookup::NoDirectory: return "its directory cannot be read (missing, or no permission)";
        case FileLookup::OnlyEmpty: return "what it names takes no space (0 bytes)";
    }
    return "nothing of that name was found";
}

std::string TooManyParameters(const RefusalFacts& f) {
    if (ModeFromOption(f))
        return Quoted(Parameter(f, 2)) + ": a second parameter: after " + f.modeOption +
               " kova takes at most a '+MASK' (quote it, or the shell may split or expand it)";
    return Quoted(Parameter(f, 2)) +
           ": a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell may split or "
           "expand them)";
}

std::string BadFirstParameter(const RefusalFacts& f) {
    const std::string& first = Parameter(f, 0);
    const std::string head = Quoted(first) + ": ";
    if (f.conflict == ParameterConflict::ModeTwice)
        return head + "a mode given twice, here and as " + f.modeOption + " (give one of them)";
    if (f.conflict == ParameterConflict::MaskWithoutMode)
        return Quoted(f.maskOption) +
               ": no mode goes with it (a first parameter ?, @, !, #, %, $ or &, or --list, --ask, --oldest, "
               "--free or --room-for)";
    if (f.previewRefused && ModeFromOption(f))
        return ModeHead(f) + "--dry-run has no preview of --ask, which asks before each file; --list lists the groups";
    if (f.previewRefused) return head + "--dry-run has no preview of '@', which asks before each file; '?' lists the groups";
    if (first.empty()) return head + "the first parameter is empty: it must be a mode (?, @, !, #, %, $ or &)";
    if (first[0] == '?' || first[0] == '@' || first[0] == '!')
        return head + "'" + first.substr(0, 1) + "' takes nothing after it";
    return head + "no mode: the first parameter must begin with ?, @, !, #, %, $ or &";
}

std::string BadSecondParameter(const RefusalFacts& f) {
    const std::string& second = Parameter(f, 1);
    if (f.conflict == ParameterConflict::MaskTwice)
        return Quoted(second) + ": a mask given twice, here and as " + f.maskOption + " (give one of them)";
    if (second.empty() || second[0] != '+') {
        if (ModeFromOption(f))
            return Quoted(second) + ": after " + f.modeOption + " a parameter must be a mask after '+' (as '+*.log')";
        return Quoted(second) + ": the second parameter must be a mask after '+' (as '+*.log')";
    }
    const std::string& shown = f.maskOption.empty() ? second : f.maskOption;
    return Quoted(shown) + ": a mask names files of this directory only, with no '/'";
}

// "to have A bytes free, N more must be freed"
std::string Needed(const TargetNote& t) {
    return "to have " + Bytes(t.Asked) + " free, " + std::to_string(t.ToFree) + " more must be freed";
}

std::string LargerThanDisk(const RefusalFacts& f) {
    const std::string head = ModeHead(f);
    if (!f.targetNoted) {
        const std::string block = f.summaryNoted ? " of " + Bytes(f.summary.Cluster) : "";
        return head + "rounded up to whole blocks" + block + ", it is larger than any file system can be";
    }
    if (f.summaryNoted && f.summary.Total < 0) return head + Needed(f.target) + ", and the file system's size is unknown";
    const std::string total = f.summaryNoted ? " (" + Bytes(f.summary.Total) + ")" : "";
    return head + Needed(f.target) + ": more than the whole file system holds" + total;
}

std::string LargerThanDirectory(const RefusalFacts& f) {
    const std::string head = ModeHead(f);
    if (!f.targetNoted) return head + "more space is asked for than the files that may take part hold";
    return head + Needed(f.target) + ", but the files that may take part hold only " + Bytes(f.target.Reachable);
}

std::string Redirected(const RefusalFacts& f) {
    const std::string head = ModeHead(f);
    if (f.json) return head + "asks before each file on the terminal, and --json writes no prompts";
    return head + "asks before each file on the terminal, but standard output is not the terminal";
}

}  // namespace

RefusalFacts RefusalFactsOf(const CoreParameters& parameters) {
    RefusalFacts f;
    f.parameters = parameters.given;
    f.previewRefused = parameters.previewRefused;
    f.modeOption = parameters.modeOption;
    f.maskOption = parameters.maskOption;
    f.conflict = parameters.conflict;
    return f;
}

std::string RefusalReason(uint8_t code, const RefusalFacts& facts) {
    switch (code) {
        case kFinishBadSpace: return ModeHead(facts) + BadSize(facts);
        case kFinishBadFile: return ModeHead(facts) + FileNotFound(facts);
        case kFinishParameterCount: return TooManyParameters(facts);
        case kFinishFirstParameter: return BadFirstParameter(facts);
        case kFinishSecondParameter: return BadSecondParameter(facts);
        case kFinishLargerThanDisk: return LargerThanDisk(facts);
        case kFinishLargerThanDirectory: return LargerThanDirectory(facts);
        case kFinishRedirected: return Redirected(facts);
        default: return {};
    }
}

}  // namespace kova::host
