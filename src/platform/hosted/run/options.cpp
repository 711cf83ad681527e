// The options of the Linux command line (see options.h), read by
// getopt_long from one table. getopt_long's own messages are off
// (opterr = 0): the lines are ours, named as every other line of the
// program, with the candidates of an ambiguous name from the same table.
#include "platform/hosted/run/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

// What an option sets; one case of Apply each. A limit the run erases
// down to is one more ModeOption and one more row that sets it.
enum class Sets : uint8_t {
    Directory,
    DryRun,
    Json,
    MinAge,
    KeepNewest,
    Exclude,
    IncludeHidden,
    IgnoreCase,
    Recursive,
    ExcludeDir,
    KeepEmptyDirs,
    Mask,
    Mode,
    Limit,
    WholeGroups,
    Help,
    Version
};

struct OptionRow {
    const char* name;  // the long name
    int hasArg;        // no_argument or required_argument
    char letter;       // the short name; 0: none
    Sets sets;
    ModeOption mode = ModeOption::List;  // for Sets::Mode: which
    std::string LimitOptions::*limit = nullptr;  // for Sets::Limit: where its text is kept
};

constexpr OptionRow kOptionTable[] = {
    {"directory", required_argument, 'C', Sets::Directory},
    {"dry-run", no_argument, 'n', Sets::DryRun},
    {"json", no_argument, 0, Sets::Json},
    {"min-age", required_argument, 0, Sets::MinAge},
    {"keep-newest", required_argument, 0, Sets::KeepNewest},
    {"exclude", required_argument, 0, Sets::Exclude},
    {"include-hidden", no_argument, 0, Sets::IncludeHidden},
    // No short form: "-i" reads as "interactive" to users of rm.
    {"ignore-case", no_argument, 0, Sets::IgnoreCase},
    {"recursive", no_argument, 'r', Sets::Recursive},
    {"exclude-dir", required_argument, 0, Sets::ExcludeDir},
    {"keep-empty-dirs", no_argument, 0, Sets::KeepEmptyDirs},
    {"mask", required_argument, 0, Sets::Mask},
    {"list", no_argument, 0, Sets::Mode, ModeOption::List},
    {"ask", no_argument, 0, Sets::Mode, ModeOption::Ask},
    {"oldest", no_argument, 0, Sets::Mode, ModeOption::Oldest},
    {"free", required_argument, 0, Sets::Mode, ModeOption::Free},
    {"room-for", required_argument, 0, Sets::Mode, ModeOption::RoomFor},
    // The limits (limits.h), each kept as given until the file system is
    // known.
    {"max-size", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::maxSize},
    {"older-than", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::olderThan},
    {"free-inodes", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::freeInodes},
    {"start-below", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::startBelow},
    {"start-above", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::startAbove},
    {"start-inodes-below", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::startInodesBelow},
    {"max-delete", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::maxDelete},
    {"max-delete-bytes", required_argument, 0, Sets::Limit, ModeOption::List, &LimitOptions::maxDeleteBytes},
    {"whole-groups", no_argument, 0, Sets::WholeGroups},
    {"help", no_argument, 'h', Sets::Help},
    {"version", no_argument, 0, Sets::Version},
};
constexpr size_t kRows = std::size(kOptionTable);

// getopt_long answers a row with a short name by its letter, every other
// row by this plus its place in the table.
constexpr int kLongOnly = 256;

// "+" first: the first argument that is no option ends them (the mode);
// ":" next: a missing value is told apart from an unknown option.
const char* ShortOptions() {
    static const std::string text = [] {
        std::string s = "+:";
        for (const OptionRow& row : kOptionTable) {
            if (row.letter == 0) continue;
            s += row.letter;
            if (row.hasArg == required_argument) s += ':';
        }
        return s;
    }();
    return text.c_str();
}

const option* LongOptions() {
    static const std::array<option, kRows + 1> table = [] {
        std::array<option, kRows + 1> t{};
        for (size_t i = 0; i < kRows; ++i) {
            const OptionRow& row = kOptionTable[i];
            t[i] = {row.name, row.hasArg, nullptr, row.letter != 0 ? row.letter : kLongOnly + static_cast<int>(i)};
        }
        return t;  // the last entry stays all zero
    }();
    return table.data();
}

// The row getopt_long answered with; null for none.
const OptionRow* RowOf(int answer) {
    if (answer >= kLongOnly && answer < kLongOnly + static_cast<int>(kRows))
        return &kOptionTable[answer - kLongOnly];
    for (const OptionRow& row : kOptionTable)
        if (row.letter != 0 && row.letter == answer) return &row;
    return nullptr;
}

std::string LongShown(const OptionRow& row) { return "'--" + std::string(row.name) + "'"; }

// An unknown long name (argument: what follows "--"): no option has it,
// or it begins more than one.
std::string UnknownLong(std::string_view argument) {
    const std::string_view name = argument.substr(0, argument.find('='));
    std::string candidates;
    for (const OptionRow& row : kOptionTable)
        if (std::string_view(row.name).substr(0, name.size()) == name) candidates += " '--" + std::string(row.name) + "'";
    const std::string shown = SingleQuoted("--" + std::string(name));
    if (candidates.empty()) return "unrecognized option " + shown;
    return "option " + shown + " is ambiguous; possibilities:" + candidates;
}

// The line for what getopt_long refused in the argument it was reading:
// answer ':' for a missing value, '?' for the rest, with optopt the
// option's own answer (0 for an unknown long name).
std::string Refused(int answer, int optionAnswer, const std::string& argument) {
    const OptionRow* row = RowOf(optionAnswer);
    if (argument.compare(0, 2, "--") == 0) {
        if (row == nullptr) return UnknownLong(std::string_view(argument).substr(2));
        if (answer == ':') return "option " + LongShown(*row) + " requires an argument";
        return "option " + LongShown(*row) + " doesn't allow an argument";
    }
    const std::string letter = SingleQuoted(std::string(1, static_cast<char>(optionAnswer)));
    if (answer == ':') return "option requires an argument -- " + letter;
    return "invalid option -- " + letter;
}

const OptionRow& RowOf(ModeOption mode) {
    for (const OptionRow& row : kOptionTable)
        if (row.sets == Sets::Mode && row.mode == mode) return row;
    return kOptionTable[0];  // never: every mode has its row
}

// A mode given again replaces the one given before.
void AddMode(std::vector<GivenMode>& modes, GivenMode given) {
    for (GivenMode& m : modes)
        if (m.mode == given.mode) {
            m = std::move(given);
            return;
        }
    modes.push_back(std::move(given));
}

// --list, --ask and --oldest are modes of their own; the free-space limits
// go with each other.
bool ComesAlone(ModeOption mode) { return mode != ModeOption::Free && mode != ModeOption::RoomFor; }

// --free and --room-for together: --free is the mode, and the room for the
// file a limit beside it (limits.h).
void RoomForBesideFree(Options& o) {
    if (o.modes.size() != 2) return;
    const size_t room = o.modes[0].mode == ModeOption::RoomFor ? 0 : 1;
    if (o.modes[room].mode != ModeOption::RoomFor || o.modes[1 - room].mode != ModeOption::Free) return;
    o.limits.roomFor = o.modes[room].value;
    o.modes.erase(o.modes.begin() + static_cast<std::ptrdiff_t>(room));
}

// What is wrong with the modes given as options together, naming two of
// them in the order given; empty when nothing is.
std::string ModesTogether(const std::vector<GivenMode>& modes) {
    if (modes.size() < 2) return {};
    size_t alone = 0;
    while (alone < modes.size() && !ComesAlone(modes[alone].mode)) ++alone;
    const bool oneAlone = alone < modes.size();
    // The first, and the first that comes alone if the first does not.
    const size_t second = oneAlone && alone > 0 ? alone : 1;
    const std::string both = "options " + LongShown(RowOf(modes[0].mode)) + " and " +
                             LongShown(RowOf(modes[second].mode)) + " cannot be combined";
    if (oneAlone) return both + ": --list, --ask and --oldest each take no other mode or limit";
    return {};
}

std::string ValueError(const OptionRow& row, std::string_view value, const char* what) {
    return "--" + std::string(row.name) + ": " + SingleQuoted(value) + " " + what;
}

// Takes one option into the options; false with the error set when its
// value is bad.
bool Apply(const OptionRow& row, std::string_view value, Options& out, std::string& error) {
    switch (row.sets) {
        case Sets::Directory: out.directories.emplace_back(value); return true;
        case Sets::DryRun: out.dryRun = true; return true;
        case Sets::Json: out.json = true; return true;
        case Sets::IncludeHidden: out.rules.includeHidden = true; return true;
        case Sets::IgnoreCase: out.rules.ignoreCase = true; return true;
        case Sets::Help: out.request = Request::Help; return true;
        case Sets::Version: out.request = Request::Version; return true;
        case Sets::Mask:
            out.maskGiven = true;
            out.mask = value;
            return true;
        case Sets::Mode: AddMode(out.modes, {row.mode, std::string(value)}); return true;
        case Sets::Limit:
            if (value.empty()) {
                error = "--" + std::string(row.name) + ": the value is empty";
                return false;
            }
            out.limits.*row.limit = value;
            return true;
        case Sets::WholeGroups: out.limits.wholeGroups = true; return true;
        case Sets::MinAge:
            out.rules.minAgeGiven = true;
            if (ParseAge(value, out.rules.minAgeSeconds)) return true;
            error = ValueError(row, value,
                               "is no age (a whole number of seconds, or one with s, m, h, d or w after it: "
                               "90, 30s, 10m, 2h, 7d, 2w)");
            return false;
        case Sets::KeepNewest:
            if (ParseFileCount(value, out.rules.keepNewest)) return true;
            error = ValueError(row, value, "is no number of files (a whole number, 0 or more)");
            return false;
        case Sets::Exclude:
            if (value.empty()) {
                error = "--exclude: the pattern is empty";
                return false;
            }
            out.rules.excludes.emplace_back(value);
            return true;
        case Sets::Recursive: out.rules.recursive = true; return true;
        case Sets::KeepEmptyDirs: out.rules.keepEmptyDirs = true; return true;
        case Sets::ExcludeDir:
            if (value.empty()) {
                error = "--exclude-dir: the pattern is empty";
                return false;
            }
            out.rules.excludeDirs.emplace_back(value);
            return true;
    }
    return true;
}

// A path in a pattern, and the rules of directories below, mean something
// only where the run reads them (--recursive).
std::string TreeRulesAlone(const ListingRules& rules) {
    if (rules.recursive) return {};
    for (const std::string& p : rules.excludes)
        if (p.find('/') != std::string::npos)
            return "--exclude: " + SingleQuoted(p) + " holds a '/': a pattern matches names in the directory only";
    if (!rules.excludeDirs.empty()) return "option '--exclude-dir' needs '--recursive'";
    if (rules.keepEmptyDirs) return "option '--keep-empty-dirs' needs '--recursive'";
    return {};
}

}  // namespace

std::string ShownMode(const GivenMode& given) {
    const OptionRow& row = RowOf(given.mode);
    std::string shown = "--" + std::string(row.name);
    if (row.hasArg == required_argument) shown += "=" + given.value;
    return shown;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    // getopt_long reads an argv whose first entry is the program's name;
    // it leaves the arguments as they are, since "+" asks for no
    // reordering.
    std::vector<char*> argv{const_cast<char*>("kova")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;
    optind = 0;  // a new command line: every state of an earlier one dropped
    opterr = 0;
    while (parsed.options.request == Request::Run) {
        // The argument being read: the one at optind, also in the middle
        // of a group of short options (optind passes a group at its last).
        const int at = optind == 0 ? 1 : optind;
        const std::string reading = at < argc ? argv[static_cast<size_t>(at)] : std::string();
        const int answer = getopt_long(argc, argv.data(), ShortOptions(), LongOptions(), nullptr);
        if (answer == -1) break;
        if (answer == '?' || answer == ':') {
            parsed.error = Refused(answer, optopt, reading);
            return parsed;
        }
        const OptionRow* row = RowOf(answer);
        if (row == nullptr) {  // a letter of the short options that no row has: never
            parsed.error = Refused('?', answer, reading);
            return parsed;
        }
        if (!Apply(*row, optarg != nullptr ? optarg : "", parsed.options, parsed.error)) return parsed;
    }
    if (parsed.options.request != Request::Run) return parsed;
    parsed.error = TreeRulesAlone(parsed.options.rules);
    if (!parsed.error.empty()) return parsed;
    parsed.error = ModesTogether(parsed.options.modes);
    if (!parsed.error.empty()) return parsed;
    RoomForBesideFree(parsed.options);
    const auto first = static_cast<std::ptrdiff_t>(std::max(optind, 1) - 1);
    parsed.options.parameters.assign(args.begin() + first, args.end());
    return parsed;
}

}  // namespace kova::host
