// Why a run was refused (see refusal_reason.h).
#include "platform/hosted/run/refusal_reason.h"

#include <string_view>

#include "base/finish.h"
#include "platform/hosted/run/size_fault_text.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

// Turns a finish code and the facts about a refused run into one line of explanation.
// RefusalFactsOf lays the parameters out so that place 0 belongs to the mode, and the builders
// below count on that when they ask for place 1 or 2. RefusalReason then picks the builder by the
// code, unless the limits have already supplied a reason. The builders only read the facts; the
// hints they append rewrite the user's own command line in an order kova accepts.
std::string Bytes(ByteCount n) { return std::to_string(n) + " bytes"; }

// A place past the end gives a static empty string, so callers need no count check and the
// reference never points at a temporary. Otherwise it lives as long as f.
const std::string& Parameter(const RefusalFacts& f, size_t n) {
    static const std::string kNone;
    return n < f.parameters.size() ? f.parameters[n] : kNone;
}

// The mode came from an option and stands first in the parameters.
bool ModeFromOption(const RefusalFacts& f) {
    // With ModeTwice an option named a mode too, but place 0 then holds the one typed as a
    // parameter, and the message must quote that.
    return !f.modeOption.empty() && f.conflict != ParameterConflict::ModeTwice;
}

// The mode as the user gave it, quoted, and ": ".
std::string ModeHead(const RefusalFacts& f) {
    return SingleQuoted(ModeFromOption(f) ? f.modeOption : Parameter(f, 0)) + ": ";
}

// What follows the mode letter.
std::string Argument(const RefusalFacts& f) {
    const std::string& first = Parameter(f, 0);
    // substr(1) throws on an empty string, hence the test. "#10G" gives "10G", a lone "#" gives an
    // empty argument.
    return first.empty() ? std::string() : first.substr(1);
}

// The number conversion's own word on what is wrong with the size.
std::string BadSize(const RefusalFacts& f) {
    const std::string phrase = SizeFaultText(Argument(f));
    return phrase.empty() ? "no size the run can take" : phrase;
}

std::string FileNotFound(const RefusalFacts& f) {
    // An empty name is settled before the lookup result is read. The user of an option typed no
    // mode letter, so the wording leaves it out.
    if (Argument(f).empty()) return ModeFromOption(f) ? "no file named" : "no file named after the mode letter";
    switch (f.lookup) {
        case FileLookup::NothingFound: break;
        case FileLookup::NoDirectory: return "its directory cannot be read (missing, or no permission)";
        case FileLookup::OnlyEmpty: return "what it names takes no space (0 bytes)";
    }
    // NothingFound leaves the switch and ends here, as would a lookup value without a case.
    return "nothing of that name was found";
}

// A lone "-" is no option, just as getopt_long sees it; "-n" and "--" both count.
bool IsOption(const std::string& text) { return text.size() > 1 && text[0] == '-'; }

// An option as the user may type it again: bare where the shell leaves it
// alone, else quoted.
std::string Typed(const std::string& text) {
    // Only letters, digits, '-' and '=' pass as bare: "--free=10G" stays as it is, while
    // "--room-for=a.iso" is quoted because of its dot.
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '='))
            return SingleQuoted(text);
    return text;
}

// The mode as the user may type it again: its option, or its parameter.
std::string ModeTyped(const RefusalFacts& f) { return ModeFromOption(f) ? Typed(f.modeOption) : SingleQuoted(Parameter(f, 0)); }

// What stands in the mode's place of a command line typed again: the
// mode, or the limits that steer a run without one (named as the usage
// names them, since the facts do not keep them).
std::string ModeWritten(const RefusalFacts& f) { return f.limitsAlone ? "LIMIT..." : ModeTyped(f); }

// The command line with everything from the first option after the mode
// moved before it, masks kept after it: "kova -n '!' '+*.log'".
std::string OptionsFirst(const RefusalFacts& f) {
    std::string options, after;
    bool moving = false;
    for (size_t n = 1; n < f.parameters.size(); ++n) {
        const std::string& p = f.parameters[n];
        // Once set, this stays set, so that a word after an option, which may be its value, moves
        // along with it: in "? -C logs" both "-C" and "logs" go before the mode.
        moving = moving || IsOption(p);
        // An empty p is fine here: p[0] is then the terminating null, and the word is moved as an
        // empty quoted one.
        if (moving && p[0] != '+')
            options += " " + (IsOption(p) ? Typed(p) : SingleQuoted(p));
        else
            after += " " + SingleQuoted(p);
    }
    return "kova" + options + " " + ModeWritten(f) + after;
}

bool NamesDirectory(const RefusalFacts& f, size_t n) {
    // The entries are places in f.parameters, so with the limits alone they must count the empty
    // place 0 as well.
    for (const size_t d : f.directories)
        if (d == n) return true;
    return false;
}

// What the user most likely meant by the parameter n, after the mode;
// empty when nothing suggests itself.
std::string Hint(const RefusalFacts& f, size_t n) {
    // A misplaced option is looked for first, whichever parameter n is: the line OptionsFirst
    // builds already holds the other words, so the directory hint would only compete with it.
    for (size_t k = 1; k < f.parameters.size(); ++k)
        if (IsOption(f.parameters[k])) return "; options come before the mode: " + OptionsFirst(f);
    if (!NamesDirectory(f, n)) return {};
    std::string masks;
    // Only the masks are carried over. For "? /tmp +*.log" with n = 1 the hint ends in kova -C
    // '/tmp' '?' '+*.log'.
    for (size_t k = 1; k < f.parameters.size(); ++k)
        if (f.parameters[k][0] == '+') masks += " " + SingleQuoted(f.parameters[k]);
    return "; to work in that directory, name it with -C before the mode: kova -C " + SingleQuoted(Parameter(f, n)) + " " +
           ModeWritten(f) + masks;
}

// A directory named first and the mode after it, as "du DIR" or "find
// DIR" take it: the line says how kova takes it.
std::string DirectoryFirstHint(const RefusalFacts& f) {
    if (f.parameters.size() < 2 || !NamesDirectory(f, 0)) return {};
    const std::string& mode = Parameter(f, 1);
    // Without a mode letter at the start of the second word this is not a directory and mode
    // swapped, and no hint is given. "/tmp !" passes and becomes kova -C '/tmp' '!'.
    if (mode.empty() || std::string_view("?@!#%$&").find(mode[0]) == std::string_view::npos) return {};
    std::string rest;
    for (size_t k = 2; k < f.parameters.size(); ++k) rest += " " + SingleQuoted(f.parameters[k]);
    return "; to work in that directory, name it with -C before the mode: kova -C " +
           SingleQuoted(Parameter(f, 0)) + " " + SingleQuoted(mode) + rest;
}

std::string TooManyParameters(const RefusalFacts& f) {
    // Place 0 is the empty one put in by RefusalFactsOf, so place 2 is the second parameter the
    // user typed. This is tested before the mode option, as there is no mode to name.
    if (f.limitsAlone)
        return SingleQuoted(Parameter(f, 2)) +
               ": a second parameter: after the limits kova takes at most a '+MASK' (quote it, or the shell may "
               "split or expand it)" +
               Hint(f, 2);
    if (ModeFromOption(f))
        return SingleQuoted(Parameter(f, 2)) + ": a second parameter: after " + f.modeOption +
               " kova takes at most a '+MASK' (quote it, or the shell may split or expand it)" + Hint(f, 2);
    // The swapped-directory hint comes in only when Hint has nothing to say, so the line carries
    // at most one suggestion. The two branches above do not offer it, since their place 0 is not a
    // word the user typed.
    const std::string hint = Hint(f, 2);
    return SingleQuoted(Parameter(f, 2)) +
           ": a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell may split or "
           "expand them)" +
           (hint.empty() ? DirectoryFirstHint(f) : hint);
}

// The order of the tests decides the message: the recorded conflicts and refusals come first, and
// only then is the text of the parameter itself judged.
std::string BadFirstParameter(const RefusalFacts& f) {
    const std::string& first = Parameter(f, 0);
    const std::string head = SingleQuoted(first) + ": ";
    if (f.limitsRefused)
        return ModeHead(f) + "the limits (--max-size, --older-than, --free-inodes, the start marks, the brake) go with "
                      "'#SIZE' or '$FILE', or stand without a mode";
    if (f.conflict == ParameterConflict::ModeTwice)
        return head + "a mode given twice, here and as " + f.modeOption + " (give one of them)";
    // This must precede the test for an empty first parameter: with a mask option and no
    // parameters, first is empty, and the user would be told of a parameter never typed.
    if (f.conflict == ParameterConflict::MaskWithoutMode)
        return SingleQuoted(f.maskOption) +
               ": no mode goes with it (a first parameter ?, @, !, #, %, $ or &, or --list, --ask, --oldest, "
               "--free or --room-for)";
    if (f.previewRefused && ModeFromOption(f))
        return ModeHead(f) + "--dry-run has no preview of --ask, which asks before each file; --list lists the groups";
    // A refused preview of '@' has to be caught before the test below, which would blame text
    // after the letter.
    if (f.previewRefused) return head + "--dry-run has no preview of '@', which asks before each file; '?' lists the groups";
    if (first.empty()) return head + "the first parameter is empty: it must be a mode (?, @, !, #, %, $ or &)";
    // For "?x" the line says that '?' takes nothing after it.
    if (first[0] == '?' || first[0] == '@' || first[0] == '!')
        return head + "'" + first.substr(0, 1) + "' takes nothing after it";
    return head + "no mode: the first parameter must begin with ?, @, !, #, %, $ or &" + DirectoryFirstHint(f);
}

std::string BadSecondParameter(const RefusalFacts& f) {
    const std::string& second = Parameter(f, 1);
    // Tested first, because a second mask beginning with '+' would otherwise fall through to the
    // '/' message at the end.
    if (f.conflict == ParameterConflict::MaskTwice)
        return SingleQuoted(second) + ": a mask given twice, here and as " + f.maskOption + " (give one of them)";
    if (second.empty() || second[0] != '+') {
        if (f.limitsAlone)
            return SingleQuoted(second) +
                   ": with the limits alone a parameter must be a mask after '+' (as '+*.log')" + Hint(f, 1);
        if (ModeFromOption(f))
            return SingleQuoted(second) + ": after " + f.modeOption + " a parameter must be a mask after '+' (as '+*.log')" +
                   Hint(f, 1);
        return SingleQuoted(second) + ": the second parameter must be a mask after '+' (as '+*.log')" + Hint(f, 1);
    }
    // A mask from --mask is shown as the option gave it, not in its parameter form with '+'.
    const std::string& shown = f.maskOption.empty() ? second : f.maskOption;
    return SingleQuoted(shown) + ": a mask names files of this directory only, with no '/'";
}

// "to have A bytes free, N more must be freed"
std::string Needed(const TargetNote& t) {
    // Asked is the free space wanted in total, ToFree the part still lacking: 1000 and 300 give
    // "to have 1000 bytes free, 300 more must be freed".
    return "to have " + Bytes(t.Asked) + " free, " + std::to_string(t.ToFree) + " more must be freed";
}

std::string LargerThanDisk(const RefusalFacts& f) {
    const std::string head = ModeHead(f);
    // Without a noted target there are no amounts to print, so the line speaks of the rounding,
    // with the block size only if the summary is there.
    if (!f.targetNoted) {
        const std::string block = f.summaryNoted ? " of " + Bytes(f.summary.Cluster) : "";
        return head + "rounded up to whole blocks" + block + ", it is larger than any file system can be";
    }
    // A negative total stands for an unknown size and must be caught here, or the next line would
    // print it as a byte count.
    if (f.summaryNoted && f.summary.Total < 0) return head + Needed(f.target) + ", and the file system's size is unknown";
    const std::string total = f.summaryNoted ? " (" + Bytes(f.summary.Total) + ")" : "";
    return head + Needed(f.target) + ": more than the whole file system holds" + total;
}

std::string LargerThanDirectory(const RefusalFacts& f) {
    const std::string head = ModeHead(f);
    // Missing permission comes before the amounts: what the files hold does not matter to a user
    // who can erase none of them.
    if (!f.eraseDenied.empty()) {
        const std::string needed = f.targetNoted ? Needed(f.target) + ", but " : "";
        return head + needed + "this user can erase nothing here (" + f.eraseDenied + ")";
    }
    if (!f.targetNoted) return head + "more space is asked for than the files that may take part hold";
    return head + Needed(f.target) + ", but the files that may take part hold only " + Bytes(f.target.Reachable);
}

std::string Redirected(const RefusalFacts& f) {
    const std::string head = ModeHead(f);
    // --json rules out prompts wherever the output goes, so it is named before the terminal is
    // mentioned.
    if (f.json) return head + "asks before each file on the terminal, and --json writes no prompts";
    return head + "asks before each file on the terminal, but standard output is not the terminal";
}

}  // namespace

// Fills only what the parameters tell. Facts such as lookup, target, summary and limitsReason keep
// their defaults here and have to be set before RefusalReason is to use them.
RefusalFacts RefusalFactsOf(const CoreParameters& parameters) {
    RefusalFacts f;
    f.parameters = parameters.given;
    f.limitsAlone = parameters.limitsAlone;
    // The empty entry holds the mode's place: "+a/b" alone becomes place 1, where
    // BadSecondParameter looks for it.
    if (f.limitsAlone) f.parameters.insert(f.parameters.begin(), std::string());
    f.previewRefused = parameters.previewRefused;
    f.limitsRefused = parameters.limitsRefused;
    f.modeOption = parameters.modeOption;
    f.maskOption = parameters.maskOption;
    f.conflict = parameters.conflict;
    return f;
}

std::string RefusalReason(uint8_t code, const RefusalFacts& facts) {
    // These four codes concern sizes, files and space, which a limit can cause as well as a mode.
    // For any other code limitsReason is passed over.
    const bool limitsSay = code == kFinishBadSpace || code == kFinishBadFile || code == kFinishLargerThanDisk ||
                           code == kFinishLargerThanDirectory;
    if (limitsSay && !facts.limitsReason.empty()) {
        // Returning here skips LargerThanDirectory, so its note on missing permission is added to
        // the limits' own reason.
        if (code == kFinishLargerThanDirectory && !facts.eraseDenied.empty())
            return facts.limitsReason + "; this user can erase nothing here (" + facts.eraseDenied + ")";
        return facts.limitsReason;
    }
    switch (code) {
        case kFinishBadSpace: return ModeHead(facts) + BadSize(facts);
        case kFinishBadFile: return ModeHead(facts) + FileNotFound(facts);
        case kFinishParameterCount: return TooManyParameters(facts);
        case kFinishFirstParameter: return BadFirstParameter(facts);
        case kFinishSecondParameter: return BadSecondParameter(facts);
        case kFinishLargerThanDisk: return LargerThanDisk(facts);
        case kFinishLargerThanDirectory: return LargerThanDirectory(facts);
        case kFinishRedirected: return Redirected(facts);
        // A code that is not a refusal explained here gives an empty string, which a caller can
        // test for.
        default: return {};
    }
}

}  // namespace kova::host
