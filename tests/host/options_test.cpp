// The command line's options as they are read: each form of a long and a
// short option, where the options end, what --help stops, and the one
// line for every kind of bad option or value.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/hosted/run/options.h"

namespace kova::host {
namespace {

using Args = std::vector<std::string>;

// Flattens a parsed command line into one string, so that a row can compare all of it at once and
// an option set by mistake shows up too. The order is fixed here and not that of the command line:
// "-nC d" reads "C=d dry". A new option has to be added here before the tables can see it.
std::string Describe(const ParsedOptions& p) {
    // An error hides everything else, so a row that expects one says nothing about options read
    // before it.
    if (!p.error.empty()) return "error: " + p.error;
    const Options& o = p.options;
    std::string s;
    if (o.request == Request::Help) s += "help ";
    if (o.request == Request::Version) s += "version ";
    for (const std::string& d : o.directories) s += "C=" + d + " ";
    if (o.dryRun) s += "dry ";
    if (o.json) s += "json ";
    // 0 means no rule, so "--min-age=0" reads the same as no option at all. The same goes for the
    // number of newest files to keep.
    if (o.rules.minAgeSeconds != 0) s += "age=" + std::to_string(o.rules.minAgeSeconds) + " ";
    if (o.rules.keepNewest != 0) s += "keep=" + std::to_string(o.rules.keepNewest) + " ";
    for (const std::string& x : o.rules.excludes) s += "x=" + x + " ";
    if (o.rules.includeHidden) s += "hidden ";
    if (o.rules.ignoreCase) s += "icase ";
    // The mode is shown as it would be typed, and the leading "--" is cut off: "--free=10G"
    // becomes "free=10G".
    for (const GivenMode& m : o.modes) s += ShownMode(m).substr(2) + " ";
    // Asks the flag and not the text, because an empty mask is still a mask given: "--mask=" has
    // to show as "mask= ".
    if (o.maskGiven) s += "mask=" + o.mask + " ";
    // Another word than the mode's "room-for=", so that a row can tell whether the room was taken
    // as the mode or as a limit beside --free.
    if (!o.limits.roomFor.empty()) s += "room-beside=" + o.limits.roomFor + " ";
    // Parts options from parameters. Each parameter follows with a space before it, so an empty
    // one is seen as two spaces in a row.
    s += "|";
    for (const std::string& a : o.parameters) s += " " + a;
    return s;
}

// Reading stops at the first argument that is no option, so "-n" after "!" is a parameter and not
// a dry run. Help and version stop it as well, and what follows them is neither checked nor kept
// as a parameter.
TEST(Options, EachFormIsReadAndTheFirstNonOptionEndsThem) {
    // In a group of short letters, whatever follows C is its value, and where nothing follows the
    // next argument is: "-nCd" and "-nC d" both give the directory "d". Ages come out in seconds,
    // so 2w is 2 * 604800 = 1209600.
    const struct {
        Args args;
        const char* read;
    } cases[] = {
        {{}, "|"},
        {{"!"}, "| !"},
        {{"#5G", "+*.log"}, "| #5G +*.log"},
        {{"-C", "/srv/dl", "!"}, "C=/srv/dl | !"},
        {{"-C/srv/dl", "!"}, "C=/srv/dl | !"},
        {{"--directory=/srv/dl", "!"}, "C=/srv/dl | !"},
        {{"--directory", "/srv/dl", "!"}, "C=/srv/dl | !"},
        {{"-C", "a", "-C", "b", "?"}, "C=a C=b | ?"},
        {{"-C", "--json", "!"}, "C=--json | !"},  // a value is taken whatever it looks like
        {{"--directory=", "!"}, "C= | !"},
        {{"-n", "--json", "#5G"}, "dry json | #5G"},
        {{"-nC", "d", "!"}, "C=d dry | !"},
        {{"-nCd", "!"}, "C=d dry | !"},
        {{"--dry-run", "!"}, "dry | !"},
        {{"--dry", "!"}, "dry | !"},  // a long name cut short where no other begins so
        {{"--js", "?"}, "json | ?"},
        {{"--min-age=90", "!"}, "age=90 | !"},
        {{"--min-age", "30s", "!"}, "age=30 | !"},
        {{"--min-age=10m", "--min-age=2h", "!"}, "age=7200 | !"},  // the last one counts
        {{"--min-age=7d", "!"}, "age=604800 | !"},
        {{"--min-age=2w", "!"}, "age=1209600 | !"},
        {{"--min-age=0", "!"}, "| !"},
        {{"--keep-newest=3", "!"}, "keep=3 | !"},
        {{"--keep-newest", "18446744073709551615", "!"}, "keep=18446744073709551615 | !"},
        {{"--exclude=*.part", "--exclude", "keep-*", "!"}, "x=*.part x=keep-* | !"},
        {{"--exclude=-n", "!"}, "x=-n | !"},
        {{"--include-hidden", "--ignore-case", "!", "+*.LOG"}, "hidden icase | ! +*.LOG"},
        {{"--ign", "--inc", "?"}, "hidden icase | ?"},
        {{"--", "-n"}, "| -n"},  // "--" ends the options
        {{"--", "--", "!"}, "| -- !"},
        {{"-", "!"}, "| - !"},  // "-" alone is no option
        {{"", "-n"}, "|  -n"},
        {{"!", "-n"}, "| ! -n"},  // options come before the mode
        {{"?", "--help"}, "| ? --help"},
        {{"--help", "!"}, "help |"},
        {{"-h"}, "help |"},
        {{"--version", "--bogus"}, "version |"},  // what follows is not read
        {{"-nh", "--bogus"}, "help dry |"},
        {{"--hel"}, "help |"},
    };
    // The arguments are printed with a failure, since several rows expect the same text.
    for (const auto& c : cases) EXPECT_EQ(Describe(ParseOptions(c.args)), c.read) << testing::PrintToString(c.args);
}

// Each row has one bad part and expects the whole message, so a change of wording has to be made
// here too. What counts is the order on the line: "--bogus" before "--help" is an error, while the
// other way round help would win.
TEST(Options, EveryBadOptionOrValueGivesOneLineThatNamesIt) {
    // The locale belongs to the whole process, so it is set back at the end. The checks in between
    // are of the kind that goes on after a failure; one that leaves the test early would let the
    // locale leak into the next.
    std::setlocale(LC_ALL, "C.UTF-8");
    // The count 18446744073709551616 is one more than the largest that fits in 64 bits, which the
    // test before this one accepts. In "-n5" the n is read and the 5 is refused as an option of
    // its own, not taken as a value.
    const struct {
        Args args;
        const char* error;
    } cases[] = {
        {{"--bogus", "!"}, "unrecognized option '--bogus'"},
        {{"--helpme"}, "unrecognized option '--helpme'"},
        {{"--d", "x"}, "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
        {{"--json=yes", "?"}, "option '--json' doesn't allow an argument"},
        {{"--dry=1", "!"}, "option '--dry-run' doesn't allow an argument"},
        {{"--min-age"}, "option '--min-age' requires an argument"},
        {{"--directory"}, "option '--directory' requires an argument"},
        {{"-x", "!"}, "invalid option -- 'x'"},
        {{"-n5", "!"}, "invalid option -- '5'"},
        {{"-i", "!"}, "invalid option -- 'i'"},  // --ignore-case has no short form
        {{"--i", "!"}, "option '--i' is ambiguous; possibilities: '--include-hidden' '--ignore-case'"},
        {{"--ignore-case=yes", "!"}, "option '--ignore-case' doesn't allow an argument"},
        {{"-C"}, "option requires an argument -- 'C'"},
        {{"-nC"}, "option requires an argument -- 'C'"},
        {{"-\x1b", "!"}, "invalid option -- '?'"},  // shown safely
        {{"--min-age=", "!"}, "--min-age: '' is no age (a whole number of seconds, or one with s, m, h, d or w "
                              "after it: 90, 30s, 10m, 2h, 7d, 2w)"},
        {{"--min-age=5x", "!"}, "--min-age: '5x' is no age (a whole number of seconds, or one with s, m, h, d or "
                                "w after it: 90, 30s, 10m, 2h, 7d, 2w)"},
        {{"--min-age=-5", "!"}, "--min-age: '-5' is no age (a whole number of seconds, or one with s, m, h, d or "
                                "w after it: 90, 30s, 10m, 2h, 7d, 2w)"},
        {{"--keep-newest=many", "!"}, "--keep-newest: 'many' is no number of files (a whole number, 0 or more)"},
        {{"--keep-newest=18446744073709551616", "!"},
         "--keep-newest: '18446744073709551616' is no number of files (a whole number, 0 or more)"},
        {{"--exclude=", "!"}, "--exclude: the pattern is empty"},
        {{"--exclude=logs/*.gz", "!"},
         "--exclude: 'logs/*.gz' holds a '/': a pattern matches names in the directory only"},
        {{"-n", "--bogus", "--help"}, "unrecognized option '--bogus'"},  // read in order
    };
    for (const auto& c : cases) {
        const ParsedOptions p = ParseOptions(c.args);
        EXPECT_EQ(p.error, c.error) << testing::PrintToString(c.args);
        // Most rows have a "!" behind the bad option. It must not come through as a parameter, so
        // that a caller is left with no mode to run.
        EXPECT_TRUE(p.options.parameters.empty());
    }
    std::setlocale(LC_ALL, "C");
}

// Where a value looks like an option, where a name is cut to nothing,
// and the letters getopt's own option string is made of.
TEST(Options, ValuesAreTakenWhateverTheyLookLikeAndOddNamesAreRefused) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // "--=x" has an empty name, and every long name begins with that, so its message lists all of
    // them in their order. A new long option changes this text, and also that of a shorter prefix
    // it shares, such as "--m".
    const struct {
        Args args;
        const char* read;
    } cases[] = {
        {{"--exclude", "-n", "!"}, "x=-n | !"},
        {{"--exclude", "--", "!"}, "x=-- | !"},
        {{"--directory", "-", "?"}, "C=- | ?"},
        {{"-C", "-n", "-n", "!"}, "C=-n dry | !"},
        {{"--min-age", "--json", "!"}, "error: --min-age: '--json' is no age (a whole number of seconds, or one "
                                       "with s, m, h, d or w after it: 90, 30s, 10m, 2h, 7d, 2w)"},
        {{"--bogus=3", "!"}, "error: unrecognized option '--bogus'"},
        {{"--=x", "!"}, "error: option '--' is ambiguous; possibilities: '--directory' '--dry-run' '--json' "
                        "'--min-age' '--keep-newest' '--exclude' '--include-hidden' '--ignore-case' '--recursive' "
                        "'--exclude-dir' '--keep-empty-dirs' '--mask' "
                        "'--list' '--ask' '--oldest' '--free' '--room-for' '--max-size' '--older-than' '--free-inodes' "
                        "'--start-below' '--start-above' '--start-inodes-below' '--max-delete' '--max-delete-bytes' "
                        "'--whole-groups' '--help' '--version'"},
        {{"-:", "!"}, "error: invalid option -- ':'"},
        {{"-+", "!"}, "error: invalid option -- '+'"},
        {{"-n:", "!"}, "error: invalid option -- ':'"},
        {{"-Ã©", "!"}, "error: invalid option -- '?'"},  // one byte of a character: shown safely
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(ParseOptions(c.args)), c.read) << testing::PrintToString(c.args);
    // Back to the locale the other tests run in.
    std::setlocale(LC_ALL, "C");
}

// A command line that ended in the middle of a group of short options
// leaves nothing behind for the next one to read.
TEST(Options, EachCommandLineIsReadAfresh) {
    // Three ways to stop early: at help within a group, at an unknown letter within a group, and
    // at help with a whole group still unread. In each a C is left that would take the next line's
    // first argument as its value.
    for (const Args& stopped : {Args{"-nhC"}, Args{"-nxC"}, Args{"--help", "-nC"}}) {
        // The result is dropped on purpose; only what the call leaves behind matters here.
        ParseOptions(stopped);
        // "dry" in this text would be left from the stopped line's n, and a wrong directory would
        // come from its C.
        EXPECT_EQ(Describe(ParseOptions({"-C", "d", "!"})), "C=d | !") << testing::PrintToString(stopped);
        // A second line without options shows that the directory just read does not stay either.
        EXPECT_EQ(Describe(ParseOptions({"!"})), "| !") << testing::PrintToString(stopped);
    }
}

// The modes as options: each form, the last of one given again, and
// the ones that cannot go together.
TEST(Options, ModeOptionsAreReadAndThoseThatCannotGoTogetherAreRefused) {
    // A clash names the two options in the order they were given. The same option twice is no
    // clash: the last value counts. --free and --room-for go together in either order, and with
    // --list added it is --free that the message names.
    const struct {
        Args args;
        const char* read;
    } cases[] = {
        {{"--list"}, "list |"},
        {{"--ask"}, "ask |"},
        {{"-n", "--oldest"}, "dry oldest |"},
        {{"--free=10G", "+*.log"}, "free=10G | +*.log"},
        {{"--free", "10%"}, "free=10% |"},
        {{"--roo=a.iso"}, "room-for=a.iso |"},
        // "--free" begins "--free-inodes" too: only the whole name is one.
        {{"--fr=1G"}, "error: option '--fr' is ambiguous; possibilities: '--free' '--free-inodes'"},
        {{"--room-for=/tmp/big.iso"}, "room-for=/tmp/big.iso |"},
        {{"--room-for", "-n"}, "room-for=-n |"},
        {{"--free=1G", "--free=2G"}, "free=2G |"},  // the last one counts
        {{"--list", "--list"}, "list |"},
        {{"--mask=*.log", "--oldest"}, "oldest mask=*.log |"},
        {{"--mask", "-n", "!"}, "mask=-n | !"},
        {{"--mask=", "?"}, "mask= | ?"},
        {{"--list", "!"}, "list | !"},  // refused with the parameters (core_parameters.h)
        {{"--list", "--free=1G", "--help"}, "help list free=1G |"},  // answered before the modes are looked at
        {{"--list", "--free=1G"},
         "error: options '--list' and '--free' cannot be combined: --list, --ask and --oldest each take no other "
         "mode or limit"},
        {{"--free=1G", "--oldest"},
         "error: options '--free' and '--oldest' cannot be combined: --list, --ask and --oldest each take no other "
         "mode or limit"},
        {{"--ask", "--list"},
         "error: options '--ask' and '--list' cannot be combined: --list, --ask and --oldest each take no other "
         "mode or limit"},
        // Both free-space limits: --free the mode, the room a limit beside it.
        {{"--free=1G", "--room-for=x"}, "free=1G room-beside=x |"},
        {{"--room-for=x", "-n", "--free=1G"}, "dry free=1G room-beside=x |"},
        {{"--free=1G", "--room-for=x", "--list"},
         "error: options '--free' and '--list' cannot be combined: --list, --ask and --oldest each take no other "
         "mode or limit"},
        {{"--list=all"}, "error: option '--list' doesn't allow an argument"},
        {{"--free"}, "error: option '--free' requires an argument"},
        {{"--m", "!"}, "error: option '--m' is ambiguous; possibilities: '--min-age' '--mask' '--max-size' "
                       "'--max-delete' '--max-delete-bytes'"},
        {{"--list", "--bogus"}, "error: unrecognized option '--bogus'"},
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(ParseOptions(c.args)), c.read) << testing::PrintToString(c.args);
}

// Calls ParseAge directly, without a command line around it, to reach the edges of its range and
// its units.
TEST(Options, AgesTakeOneUnitAndStopAtTheLargestCountOfSeconds) {
    // The largest 64-bit count divided by 604800 is a little over 15250284452471, so that many
    // weeks fit and one more is refused instead of wrapping round. M is minutes here and not a
    // size: "1M" is 60. Signs, spaces, fractions and a second unit are refused.
    const struct {
        const char* text;
        bool good;
        int64_t seconds;
    } cases[] = {
        {"0", true, 0},
        {"45", true, 45},
        {"45s", true, 45},
        {"3m", true, 180},
        {"1h", true, 3600},
        {"1d", true, 86400},
        {"1w", true, 604800},
        {"007", true, 7},
        {"9223372036854775807", true, 9223372036854775807},
        {"9223372036854775807s", true, 9223372036854775807},
        {"9223372036854775808", false, 0},
        {"15250284452471w", true, 15250284452471 * 604800},
        {"15250284452472w", false, 0},
        {"", false, 0},
        {"s", false, 0},
        {"1H", true, 3600},  // a unit in either case, as the sizes take theirs
        {"1M", true, 60},
        {"30D", true, 2592000},
        {"2W", true, 1209600},
        {"9S", true, 9},
        {"1X", false, 0},
        {"1@", false, 0},
        {"1.5h", false, 0},
        {"1h30m", false, 0},
        {" 5", false, 0},
        {"+5", false, 0},
        {"5 s", false, 0},
    };
    for (const auto& c : cases) {
        // No age is negative, so a call that reports success without setting the value is caught
        // by the comparison below.
        int64_t seconds = -1;
        EXPECT_EQ(ParseAge(c.text, seconds), c.good) << c.text;
        // For a refused text the value is not looked at, and the 0 in those rows only fills the
        // column.
        if (c.good) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

}  // namespace
}  // namespace kova::host
