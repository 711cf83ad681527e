// The line that says why a run was refused: one for each code from 3 to
// 9 and 11, naming the parameter as given, with the run's figures where
// the refusal is about sizes; none for the other codes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/hosted/run/options.h"
#include "platform/hosted/run/refusal_reason.h"

namespace kova::host {
namespace {

// Only the parameters are filled in; the other fields keep the defaults of RefusalFacts, and cases
// build on that. '$big.iso' with code 4 gives the plain "nothing of that name was found" because
// lookup was left alone.
RefusalFacts Given(std::vector<std::string> parameters) {
    RefusalFacts f;
    f.parameters = std::move(parameters);
    return f;
}

// Facts of a run that got as far as comparing sizes. The total is what separates the cases: 20000
// is less than the 49000 to be freed, so code 8 blames the file system's size; -1 stands for an
// unknown size; 1 << 30 is ample, so code 9 looks at what the files hold instead.
RefusalFacts WithTarget(std::vector<std::string> parameters, ByteCount total) {
    RefusalFacts f = Given(std::move(parameters));
    f.summaryNoted = true;
    f.summary.Total = total;
    f.summary.Free = 1000;
    f.summary.Cluster = 4096;
    f.targetNoted = true;
    f.target.Asked = 50000;
    // Kept in step with the lines above: 50000 asked for less 1000 already free leaves 49000. The
    // expected lines quote both 50000 and 49000, so a change to one figure has to be carried
    // through to the others and to the texts.
    f.target.ToFree = 49000;
    // Two blocks of 4096, well short of 49000, which is the figure the code 9 line gives as "hold
    // only 8192 bytes".
    f.target.Reachable = 8192;
    return f;
}

TEST(RefusalReason, OneLineForEachRefusalThatNamesTheParameter) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // '@' is a valid mode, so code 6 alone would not explain the refusal; this flag turns the line
    // from "no mode" to the missing preview.
    RefusalFacts dry = Given({"@"});
    dry.previewRefused = true;
    // Code 11 has two causes. With this flag the line blames --json; without it, the same
    // parameter and code blame standard output for not being the terminal.
    RefusalFacts json = Given({"@"});
    json.json = true;
    // Code 4 is told apart by lookup: a directory that cannot be read here, a name that takes 0
    // bytes in the next facts, and nothing found where the field keeps its default.
    RefusalFacts noDir = Given({"$/no/where/x.iso"});
    noDir.lookup = FileLookup::NoDirectory;
    RefusalFacts empty = Given({"&empty.dat"});
    empty.lookup = FileLookup::OnlyEmpty;
    // Reachable is still 8192 here, yet the expected line leaves it out: when erasing is denied,
    // that cause takes the place of the clause about what the files hold.
    RefusalFacts denied = WithTarget({"#50000"}, 1 << 30);
    denied.eraseDenied = "Read-only file system";
    // The hexadecimal number is 2^63 - 1. Rounding it up to a multiple of 4096 gives 2^63, one
    // more than a signed 64-bit count can hold. No target is noted, so the line speaks of the
    // block size alone and has no figures for bytes asked for or to be freed.
    RefusalFacts overflow = Given({"#$7FFFFFFFFFFFFFFF"});
    overflow.summaryNoted = true;
    overflow.summary.Cluster = 4096;
    const struct {
        int code;
        RefusalFacts facts;
        const char* line;
    } cases[] = {
        {3, Given({"#5XB"}), "'#5XB': 'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)"},
        {3, Given({"%0"}), "'%0': the number must be more than 0"},
        {3, Given({"%"}), "'%': no number"},
        {4, Given({"$big.iso"}), "'$big.iso': nothing of that name was found"},
        {4, noDir, "'$/no/where/x.iso': its directory cannot be read (missing, or no permission)"},
        {4, empty, "'&empty.dat': what it names takes no space (0 bytes)"},
        {4, Given({"$"}), "'$': no file named after the mode letter"},
        {5, Given({"!", "+*.log", "b.log"}), "'b.log': a third parameter: kova takes a mode and at most a "
                                             "'+MASK' (quote both, or the shell may split or expand them)"},
        {6, Given({"x"}), "'x': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
        {6, Given({"-"}), "'-': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
        {6, Given({""}), "'': the first parameter is empty: it must be a mode (?, @, !, #, %, $ or &)"},
        {6, Given({"!now"}), "'!now': '!' takes nothing after it"},
        {6, Given({"?\x1b[2J"}), "'??[2J': '?' takes nothing after it"},
        {6, dry, "'@': --dry-run has no preview of '@', which asks before each file; '?' lists the groups"},
        {7, Given({"!", "*.log"}), "'*.log': the second parameter must be a mask after '+' (as '+*.log')"},
        {7, Given({"!", ""}), "'': the second parameter must be a mask after '+' (as '+*.log')"},
        {7, Given({"!", "+logs/*"}), "'+logs/*': a mask names files of this directory only, with no '/'"},
        {8, WithTarget({"#50000"}, 20000), "'#50000': to have 50000 bytes free, 49000 more must be freed: more "
                                           "than the whole file system holds (20000 bytes)"},
        {8, WithTarget({"#50000"}, -1), "'#50000': to have 50000 bytes free, 49000 more must be freed, and the "
                                        "file system's size is unknown"},
        {8, overflow, "'#$7FFFFFFFFFFFFFFF': rounded up to whole blocks of 4096 bytes, it is larger than any "
                      "file system can be"},
        {9, WithTarget({"$/tmp/new.iso", "+*.log"}, 1 << 30),
         "'$/tmp/new.iso': to have 50000 bytes free, 49000 more must be freed, but the files that may take part "
         "hold only 8192 bytes"},
        {9, denied, "'#50000': to have 50000 bytes free, 49000 more must be freed, but this user can erase "
                    "nothing here (Read-only file system)"},
        {11, Given({"@"}), "'@': asks before each file on the terminal, but standard output is not the terminal"},
        {11, json, "'@': asks before each file on the terminal, and --json writes no prompts"},
    };
    // The code is kept as an int and narrowed only for the call, since a uint8_t streamed into the
    // failure message would print as a character instead of a number.
    for (const auto& c : cases)
        EXPECT_EQ(RefusalReason(static_cast<uint8_t>(c.code), c.facts), c.line) << c.code << " " << c.line;
    // Codes around the explained ones: 2 and 12 are the outer neighbours, 10 is the gap between 9
    // and 11, and 0 and 255 are the ends of uint8_t. The answer is an empty string even though a
    // parameter is there to be named.
    for (int code : {0, 1, 2, 10, 12, 13, 14, 255})
        EXPECT_EQ(RefusalReason(static_cast<uint8_t>(code), Given({"!"})), "") << code;
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one. EXPECT_EQ carries on after a mismatch, so a failed case does not skip this step.
    std::setlocale(LC_ALL, "C");
}

// The facts of a command line, as the run has them before its summary.
RefusalFacts CommandLine(const std::vector<std::string>& args) {
    // Takes the same steps from arguments to facts in each case: options are parsed, turned into
    // the core's parameters, then into facts. The spelling must survive all three, as '--free=5XB'
    // has to be named that way and not in the mode letter's form.
    return RefusalFactsOf(CoreParametersOf(ParseOptions(args).options));
}

TEST(RefusalReason, AModeOrMaskGivenAsAnOptionIsNamedAsGiven) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // Sizes are not part of a command line, so they are added by hand. Code 8 needs just these
    // three: 49000 to be freed against a total of 20000.
    RefusalFacts target = CommandLine({"--free=50000"});
    target.summaryNoted = true;
    target.summary.Total = 20000;
    target.targetNoted = true;
    target.target.Asked = 50000;
    target.target.ToFree = 49000;
    RefusalFacts json = CommandLine({"--json", "--ask"});
    json.json = true;
    const struct {
        int code;
        RefusalFacts facts;
        // Where a mode or mask is given twice, the plain parameter is named and the option is
        // quoted as the other place. That check comes before the one for '+': after --mask=*, the
        // parameter '*.log' is reported as a second mask, not as one lacking its '+'. A mode given
        // as an option is not counted: after --oldest, "b.log" is the second parameter.
        const char* line;
    } cases[] = {
        {3, CommandLine({"--free=5XB"}), "'--free=5XB': 'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)"},
        {3, CommandLine({"-n", "--free="}), "'--free=': no number"},
        {4, CommandLine({"--room-for=big.iso"}), "'--room-for=big.iso': nothing of that name was found"},
        {4, CommandLine({"--room-for="}), "'--room-for=': no file named"},
        {5, CommandLine({"--oldest", "+*.log", "b.log"}),
         "'b.log': a second parameter: after --oldest kova takes at most a '+MASK' (quote it, or the shell may "
         "split or expand it)"},
        {5, CommandLine({"--oldest", "!", "+a", "b"}),  // the mode twice too: the parameters counted as given
         "'b': a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell may split or "
         "expand them)"},
        {6, CommandLine({"--free=1G", "!"}), "'!': a mode given twice, here and as --free=1G (give one of them)"},
        {6, CommandLine({"--list", "?"}), "'?': a mode given twice, here and as --list (give one of them)"},
        {6, CommandLine({"--mask=*.log"}),
         "'--mask=*.log': no mode goes with it (a first parameter ?, @, !, #, %, $ or &, or --list, --ask, "
         "--oldest, --free or --room-for)"},
        {6, CommandLine({"--mask=a", "x"}), "'x': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
        {6, CommandLine({"-n", "--ask"}),
         "'--ask': --dry-run has no preview of --ask, which asks before each file; --list lists the groups"},
        {7, CommandLine({"--mask=a", "!", "+b"}), "'+b': a mask given twice, here and as --mask=a (give one of them)"},
        {7, CommandLine({"--list", "x"}), "'x': after --list a parameter must be a mask after '+' (as '+*.log')"},
        {7, CommandLine({"--mask=logs/*", "!"}), "'--mask=logs/*': a mask names files of this directory only, with "
                                                 "no '/'"},
        {7, CommandLine({"--mask=*", "!", "*.log"}),
         "'*.log': a mask given twice, here and as --mask=* (give one of them)"},
        {8, target, "'--free=50000': to have 50000 bytes free, 49000 more must be freed: more than the whole file "
                    "system holds (20000 bytes)"},
        {11, CommandLine({"--ask"}), "'--ask': asks before each file on the terminal, but standard output is not "
                                     "the terminal"},
        {11, json, "'--ask': asks before each file on the terminal, and --json writes no prompts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalReason(static_cast<uint8_t>(c.code), c.facts), c.line) << c.code << " " << c.line;
    std::setlocale(LC_ALL, "C");
}

// The refusals where limits are given name what the user typed: a mode
// that takes none as given; without a mode, where the limits take the
// core's first parameter, the parameter counted as the user counts them;
// and a refusal of the limits' own keeps what the directory adds to it.
TEST(RefusalReason, WithLimitsTheParameterIsNamedAsGiven) {
    // The limits' reason already opens with the option, so it is used as it stands, without a
    // quoted parameter in front, and the denied erase is joined on after a semicolon.
    RefusalFacts denied = CommandLine({"--max-size=1M"});
    denied.limitsReason = "--max-size=1M: the files that take part cannot meet it";
    denied.eraseDenied = "Permission denied";
    const struct {
        int code;
        RefusalFacts facts;
        // With no mode typed, the mask is the user's first parameter, so 'x' after '+*.mp4' is
        // called the second. The suggested command writes LIMIT... in place of the limits and
        // repeats the mask in quotes.
        const char* line;
    } cases[] = {
        {5, CommandLine({"--max-size=1M", "+*.mp4", "x"}),
         "'x': a second parameter: after the limits kova takes at most a '+MASK' (quote it, or the shell may "
         "split or expand it)"},
        {5, CommandLine({"--older-than=2d", "+*.mkv", "-n"}),
         "'-n': a second parameter: after the limits kova takes at most a '+MASK' (quote it, or the shell may "
         "split or expand it); options come before the mode: kova -n LIMIT... '+*.mkv'"},
        {7, CommandLine({"--max-size=1M", "+rec/*.mp4"}),
         "'+rec/*.mp4': a mask names files of this directory only, with no '/'"},
        {7, CommandLine({"--max-size=1M", "--mask=rec/*"}),
         "'--mask=rec/*': a mask names files of this directory only, with no '/'"},
        {7, CommandLine({"--max-size=1M", "--mask=*.mp4", "+*"}),
         "'+*': a mask given twice, here and as --mask=*.mp4 (give one of them)"},
        {7, CommandLine({"--max-size=1M", ""}),
         "'': with the limits alone a parameter must be a mask after '+' (as '+*.log')"},
        {6, CommandLine({"--max-size=1M", "--ask"}),
         "'--ask': the limits (--max-size, --older-than, --free-inodes, the start marks, the brake) go with "
         "'#SIZE' or '$FILE', or stand without a mode"},
        {6, CommandLine({"--whole-groups", "!", "+*.log"}),
         "'!': the limits (--max-size, --older-than, --free-inodes, the start marks, the brake) go with "
         "'#SIZE' or '$FILE', or stand without a mode"},
        {9, denied, "--max-size=1M: the files that take part cannot meet it; this user can erase nothing here "
                    "(Permission denied)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalReason(static_cast<uint8_t>(c.code), c.facts), c.line) << c.line;
}

// A parameter after the mode that is an option, or that names a directory,
// is most likely one of the habits of other tools, as is a directory named
// before the mode: the line says what to type instead. An option anywhere
// after the mode wins over a directory.
TEST(RefusalReason, AnOptionOrADirectoryAfterTheModeGetsAHint) {
    // The directories are positions in the parameter list, counted from 0: {1} marks "/srv/dl" in
    // {"#10%", "/srv/dl"}. They are stated by hand, so no such directory has to exist where the
    // test runs.
    const auto named = [](std::vector<std::string> parameters, std::vector<size_t> directories) {
        RefusalFacts f = Given(std::move(parameters));
        f.directories = std::move(directories);
        return f;
    };
    const struct {
        int code;
        RefusalFacts facts;
        // The suggested command moves the misplaced part ahead of the mode and keeps the rest in
        // order: "!", "+*.log", "logs" becomes -C 'logs' '!' '+*.log'. The refused parameter may
        // be another one, as '+*.log' is when "logs" comes first. No hint is given when no mode
        // follows the directory ("logs", "list") or when the name is not marked as a directory.
        const char* line;
    } cases[] = {
        {7, named({"#10%", "/srv/dl"}, {1}),
         "'/srv/dl': the second parameter must be a mask after '+' (as '+*.log'); to work in that directory, "
         "name it with -C before the mode: kova -C '/srv/dl' '#10%'"},
        {5, named({"!", "+*.log", "logs"}, {2}),
         "'logs': a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell may split "
         "or expand them); to work in that directory, name it with -C before the mode: kova -C 'logs' '!' "
         "'+*.log'"},
        {7, named({"!", "-n"}, {}),
         "'-n': the second parameter must be a mask after '+' (as '+*.log'); options come before the mode: "
         "kova -n '!'"},
        {5, named({"!", "+*.log", "--exclude=*.gz"}, {}),
         "'--exclude=*.gz': a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell "
         "may split or expand them); options come before the mode: kova '--exclude=*.gz' '!' '+*.log'"},
        {5, named({"!", "-C", "/srv/dl"}, {2}),
         "'/srv/dl': a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell may "
         "split or expand them); options come before the mode: kova -C '/srv/dl' '!'"},
        {7, named({"!", "logs"}, {}), "'logs': the second parameter must be a mask after '+' (as '+*.log')"},
        {6, named({"/srv/dl", "#10%"}, {0}),
         "'/srv/dl': no mode: the first parameter must begin with ?, @, !, #, %, $ or &; to work in that "
         "directory, name it with -C before the mode: kova -C '/srv/dl' '#10%'"},
        {5, named({"logs", "!", "+*.log"}, {0}),
         "'+*.log': a third parameter: kova takes a mode and at most a '+MASK' (quote both, or the shell may "
         "split or expand them); to work in that directory, name it with -C before the mode: kova -C 'logs' '!' "
         "'+*.log'"},
        {6, named({"logs", "list"}, {0}),
         "'logs': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
        {6, named({"logs", "!"}, {}),
         "'logs': no mode: the first parameter must begin with ?, @, !, #, %, $ or &"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalReason(static_cast<uint8_t>(c.code), c.facts), c.line) << c.line;
}

}  // namespace
}  // namespace kova::host
