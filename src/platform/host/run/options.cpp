// The options of the Linux command line (see options.h).
#include "platform/host/run/options.h"

#include <limits>

#include "platform/host/terminal/shown_text.h"

namespace kova::host {
namespace {

// Turns an argument list into an Options value or one error text. ParseOptions steps a Reader over
// the arguments; the Reader looks each option up in the kOptions table, settles where its value
// comes from, and hands both to Apply, which stores them in the Options they share. Reading ends
// at the first argument that is no option, at the first error, or at a help or version request;
// only the first of these leaves parameters to collect. Ages and file counts go through
// ParseWhole, which refuses overflow.
enum class OptionId : uint8_t { Directory, DryRun, Json, MinAge, KeepNewest, Exclude, Help, Version };

struct OptionSpec {
    const char* longName;
    char shortName;  // 0: none
    bool takesValue;
    OptionId id;
};

constexpr OptionSpec kOptions[] = {
    {"directory", 'C', true, OptionId::Directory},  {"dry-run", 'n', false, OptionId::DryRun},
    {"json", 0, false, OptionId::Json},             {"min-age", 0, true, OptionId::MinAge},
    {"keep-newest", 0, true, OptionId::KeepNewest}, {"exclude", 0, true, OptionId::Exclude},
    {"help", 'h', false, OptionId::Help},           {"version", 0, false, OptionId::Version},
};

// The option a long name stands for: its exact name, or the one option
// whose name it begins. Null with the error set when there is none or more
// than one.
const OptionSpec* FindLong(std::string_view name, std::string& error) {
    const OptionSpec* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const OptionSpec& o : kOptions) {
        const std::string_view full = o.longName;
        if (full == name) return &o;
        // Any beginning counts: "--di" finds directory, while "--d" also fits dry-run and is
        // ambiguous. An empty name, as in "--=x", begins every entry and so is ambiguous too.
        if (full.substr(0, name.size()) != name) continue;
        found = &o;
        ++matches;
        candidates += " '--" + std::string(full) + "'";
    }
    if (matches == 1) return found;
    if (matches == 0)
        error = "unrecognized option " + SingleQuoted("--" + std::string(name));
    else
        error = "option " + SingleQuoted("--" + std::string(name)) + " is ambiguous; possibilities:" + candidates;
    return nullptr;
}

const OptionSpec* FindShort(char c) {
    for (const OptionSpec& o : kOptions)
        if (o.shortName != 0 && o.shortName == c) return &o;
    return nullptr;
}

std::string ValueError(const OptionSpec& o, std::string_view value, const char* what) {
    return "--" + std::string(o.longName) + ": " + SingleQuoted(value) + " " + what;
}

// Takes one option into the options; false with the error set when its
// value is bad.
bool Apply(const OptionSpec& o, std::string_view value, Options& out, std::string& error) {
    // Directories and excludes add up when given again; a repeated age or count replaces the
    // earlier one.
    switch (o.id) {
        case OptionId::Directory: out.directories.emplace_back(value); return true;
        case OptionId::DryRun: out.dryRun = true; return true;
        case OptionId::Json: out.json = true; return true;
        case OptionId::Help: out.request = Request::Help; return true;
        case OptionId::Version: out.request = Request::Version; return true;
        case OptionId::MinAge:
            if (ParseAge(value, out.rules.minAgeSeconds)) return true;
            error = ValueError(o, value,
                               "is no age (a whole number of seconds, or one with s, m, h, d or w after it: "
                               "90, 30s, 10m, 2h, 7d, 2w)");
            return false;
        case OptionId::KeepNewest:
            if (ParseFileCount(value, out.rules.keepNewest)) return true;
            error = ValueError(o, value, "is no number of files (a whole number, 0 or more)");
            return false;
        case OptionId::Exclude:
            if (value.empty()) {
                error = "--exclude: the pattern is empty";
                return false;
            }
            if (value.find('/') != std::string_view::npos) {
                error = ValueError(o, value, "holds a '/': a pattern matches names in the directory only");
                return false;
            }
            out.rules.excludes.emplace_back(value);
            return true;
    }
    return true;
}

// Reads the arguments from the one at i; i ends at the first that is no
// option. False with the error set at a bad one.
class Reader {
public:
    Reader(const std::vector<std::string>& args, Options& out) : args_(args), out_(out) {}

    // False at the end of the options.
    bool Next(std::string& error) {
        // Once help or version is requested, the arguments after it are not looked at, so a bad
        // option there goes unreported.
        if (i_ >= args_.size() || out_.request != Request::Run) return false;
        const std::string& a = args_[i_];
        if (a == "--") {
            ++i_;
            return false;
        }
        // A lone "-" and an empty argument are parameters, not options, and end the reading
        // without being consumed.
        if (a.size() < 2 || a[0] != '-') return false;
        // Steps past the option before it is parsed, so that i_ already points at the argument
        // that may serve as its value.
        ++i_;
        if (a[1] == '-') return Long(std::string_view(a).substr(2), error);
        return Shorts(a, error);
    }
    size_t Position() const { return i_; }

private:
    bool Long(std::string_view body, std::string& error) {
        const size_t eq = body.find('=');
        const OptionSpec* o = FindLong(body.substr(0, eq), error);
        if (o == nullptr) return false;
        const std::string shown = "'--" + std::string(o->longName) + "'";
        if (!o->takesValue) {
            if (eq != std::string_view::npos) {
                error = "option " + shown + " doesn't allow an argument";
                return false;
            }
            return Apply(*o, {}, out_, error);
        }
        // An "=" settles the value even when nothing follows it: "--exclude=" passes an empty
        // value and does not reach for the next argument.
        if (eq != std::string_view::npos) return Apply(*o, body.substr(eq + 1), out_, error);
        if (i_ >= args_.size()) {
            error = "option " + shown + " requires an argument";
            return false;
        }
        // The next argument is taken whatever it looks like, even "--" or one that begins with a
        // dash.
        return Apply(*o, args_[i_++], out_, error);
    }

    // A group of short options; one that takes a value takes the rest of
    // the group, or else the next argument.
    bool Shorts(const std::string& group, std::string& error) {
        for (size_t j = 1; j < group.size(); ++j) {
            const OptionSpec* o = FindShort(group[j]);
            if (o == nullptr) {
                error = "invalid option -- " + SingleQuoted(group.substr(j, 1));
                return false;
            }
            if (!o->takesValue) {
                if (!Apply(*o, {}, out_, error)) return false;
                // Letters after a help request are not checked: "-hx" is a plain request for help.
                if (out_.request != Request::Run) return true;
                continue;
            }
            // The rest is taken as it stands: "-nCsub" sets dryRun and names the directory "sub",
            // and "-C=sub" names "=sub".
            if (j + 1 < group.size()) return Apply(*o, std::string_view(group).substr(j + 1), out_, error);
            if (i_ >= args_.size()) {
                error = "option requires an argument -- " + SingleQuoted(group.substr(j, 1));
                return false;
            }
            return Apply(*o, args_[i_++], out_, error);
        }
        return true;
    }

    const std::vector<std::string>& args_;
    Options& out_;
    size_t i_ = 0;
};

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole decimal number up to limit.
bool ParseWhole(std::string_view text, uint64_t limit, uint64_t& value) {
    if (!AllDigits(text)) return false;
    uint64_t v = 0;
    for (char c : text) {
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v never passes limit or wraps. With a limit of 25 and v at
        // 2, the digit 5 gives (25 - 5) / 10 = 2 and passes, while 6 gives 1 and is refused. The
        // limit must be at least 9, or the subtraction itself would wrap.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The seconds of an age's unit letter; 0 for a letter that is none.
uint64_t SecondsPerUnit(char letter) {
    switch (letter) {
        case 's': return 1;
        case 'm': return 60;
        case 'h': return 3600;
        case 'd': return 86400;
        case 'w': return 604800;
        default: return 0;
    }
}

}  // namespace

// Without a unit letter the number is in seconds. "2h" leaves "2" with a unit of 3600 and gives
// 7200; a letter alone leaves no digits and is refused. On failure seconds keeps its old value.
bool ParseAge(std::string_view text, int64_t& seconds) {
    uint64_t unit = 1;
    if (!text.empty()) {
        if (const uint64_t u = SecondsPerUnit(text.back()); u != 0) {
            unit = u;
            text.remove_suffix(1);
        }
    }
    uint64_t count = 0;
    constexpr auto kMost = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Dividing the limit by the unit beforehand keeps count * unit within int64_t.
    if (!ParseWhole(text, kMost / unit, count)) return false;
    seconds = static_cast<int64_t>(count * unit);
    return true;
}

bool ParseFileCount(std::string_view text, uint64_t& count) {
    return ParseWhole(text, std::numeric_limits<uint64_t>::max(), count);
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Reader reader(args, parsed.options);
    // Next returns false both at the end of the options and on an error; only the error text tells
    // them apart.
    while (reader.Next(parsed.error)) {
    }
    if (!parsed.error.empty() || parsed.options.request != Request::Run) return parsed;
    // Position is past a "--" but at any other argument that ended the options, so "-n -- -x"
    // leaves "-x" as the one parameter.
    parsed.options.parameters.assign(args.begin() + static_cast<long>(reader.Position()), args.end());
    return parsed;
}

}  // namespace kova::host
