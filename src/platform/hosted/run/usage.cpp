// The usage text and the version (see usage.h).
#include "platform/hosted/run/usage.h"

#include <string>

#include "platform/hosted/run/host_failure.h"
#include "platform/hosted/run/report_writer.h"
#include "platform/hosted/system/system_services.h"

#ifndef KOVA_VERSION
#error "KOVA_VERSION must be defined by the build"
#endif

namespace kova::host {
namespace {

// One string made of adjacent literals: each needs its own \n, or two lines of the help run
// together. It is written out as it stands and not used as a format, so a '%' is single here,
// while "\\" gives one backslash. The text repeats facts that the code decides elsewhere, such as
// exit code 10 for a file that could not be erased, so a change to a mode, an option or a code
// must be made here too. Its examples agree with each other: $1F400000 is 500 times 1048576, the
// same size as 500M.
constexpr const char kUsage[] =
    "Usage: kova [OPTION]... MODE [+MASK]\n"
    "       kova --help | -h | --version\n"
    "\n"
    "Frees disk space in the current directory by erasing its files oldest\n"
    "first. Files modified in the very same second form a group; the oldest\n"
    "group goes first. Only the regular files of this one directory take part:\n"
    "no subdirectories, no names beginning with a dot, no links, and none that\n"
    "may not be erased for its own sake (no write permission bit, another\n"
    "user's in a sticky directory, immutable), nor the file '$FILE' makes\n"
    "room for: 'chmod a-w FILE' keeps a file from kova.\n"
    "\n"
    "MODE is the first parameter; its first character says what to do:\n"
    "  '?'       list the groups, oldest first: Enter shows the next one, any\n"
    "            other key stops; nothing is erased\n"
    "  '@'       ask for each file of the oldest groups: y erases it, n keeps\n"
    "            it, Esc stops\n"
    "  '!'       erase every file of the oldest group\n"
    "  '#SIZE'   erase the oldest groups until SIZE bytes are free\n"
    "  '%SIZE'   preview of '#SIZE': list what would go, erase nothing\n"
    "  '$FILE'   erase the oldest groups until there is room for FILE (a\n"
    "            name or a wildcard pattern, relative or absolute)\n"
    "  '&FILE'   preview of '$FILE'\n"
    "A second parameter '+MASK' lets only the names that match MASK take\n"
    "part, matched as the shell does (*, ?, [...]; letter case counts\n"
    "unless --ignore-case); '*.*' means every name.\n"
    "\n"
    "Or give the mode and the mask as options, which no shell needs quoted\n"
    "(with -n a mode is its preview):\n"
    "  --list            as '?'            --free=SIZE       as '#SIZE'\n"
    "  --ask             as '@'            --room-for=FILE   as '$FILE'\n"
    "  --oldest          as '!'            --mask=PATTERN    as '+PATTERN'\n"
    "A mode or a mask given both ways is refused (6, 7); --list, --ask and\n"
    "--oldest take no other mode, and --free and --room-for not each other.\n"
    "\n"
    "Options, before MODE ('--' ends them):\n"
    "  -C, --directory=DIR   work in DIR as if started there\n"
    "      --min-age=AGE     leave out files modified less than AGE ago: a\n"
    "                        number of seconds, or 30s, 10m, 2h, 7d, 2w\n"
    "      --keep-newest=N   leave out the N newest files (and the rest of\n"
    "                        the group of the N-th)\n"
    "      --exclude=PATTERN leave out the names that match PATTERN, as a\n"
    "                        MASK matches; may be given again\n"
    "      --include-hidden  let names beginning with '.' take part\n"
    "      --ignore-case     match MASK and the excludes whatever the case\n"
    "  -r, --recursive       the files of every directory below take part\n"
    "                        too, as one pool in one oldest-first order, each\n"
    "                        named by its path from DIR; MASK and --exclude\n"
    "                        match the last part, an --exclude with a '/' the\n"
    "                        path; directories it empties are removed\n"
    "      --exclude-dir=PATTERN  with -r: leave directories whose name (or,\n"
    "                        with a '/', path) matches unread; may be given again\n"
    "      --keep-empty-dirs with -r: remove no directory it empties\n"
    "  -n, --dry-run         erase nothing: '!', '#SIZE' and '$FILE' list what\n"
    "                        they would erase; '@' is refused\n"
    "      --json            write the report as JSON Lines (one object for\n"
    "                        the summary, each file and the end); '?' lists\n"
    "                        every group, '@' is refused\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n"
    "Files left out are never listed, counted or erased. Only one run at a\n"
    "time works in a directory: a second one, or one below a directory a\n"
    "run holds, ends at once with 13.\n"
    "\n"
    "Quote every mode and mask, since ?, #, $, &, * and [ mean something\n"
    "to the shell:\n"
    "  kova '?'            kova '@'             kova '!'\n"
    "  kova '#500M'        kova '%500M'         kova '#10%'\n"
    "  kova '$/tmp/big.iso'                     kova '&/tmp/big.iso'\n"
    "  kova '!' '+*.log'   kova '#2G' '+backup-*.tar.gz'\n"
    "  kova -C /srv/dl --min-age=2d --exclude='*.part' '#50G'\n"
    "  kova -r -C /srv/rec --min-age=1h --free=10%\n"
    "In a crontab line a '%' needs a '\\' before it; the options need none:\n"
    "  17 3 * * *  kova -C /srv/dl --min-age=2d --exclude='*.part' --free=50G\n"
    "\n"
    "SIZE is a number of bytes: decimal, up to 9223372036854775807, or\n"
    "hexadecimal after '$' or '0x' ('#$1F400000', '#0x1F400000'). A unit may\n"
    "follow, in any letter case: K, M, G, T, P or E, alone or with iB, count\n"
    "in powers of 1024 ('#500M', '#5GiB'), with B in powers of 1000 ('#5GB');\n"
    "a decimal number may have a fraction before its unit ('#1.5G'). A number\n"
    "and '%' is that percent of the file system's size, above 0 and at most\n"
    "100 ('#10%': until a tenth of it is free; '#0.5%'). Every size is\n"
    "rounded up to a whole byte, then to whole blocks of the file system.\n"
    "\n"
    "The report goes to standard output, which '@' needs to be the\n"
    "terminal; the other modes may write it to a file or a pipe ('?' then\n"
    "lists every group without asking). On the terminal it pauses after\n"
    "each screenful with '- more - ': q ends the run there, any other key\n"
    "goes on. Its last line gives the exit status in brackets; a refusal\n"
    "(3 to 9, 11) also says why on standard error:\n"
    "  0    done: the files listed were erased (or could have been, in '?',\n"
    "       '%', '&' and a dry run); also when nothing was left to do, and for\n"
    "       a run without parameters, --help and --version\n"
    "  1    no file was erased\n"
    "  2    there is enough free space already; nothing was erased\n"
    "  3    SIZE is no byte count and no percent\n"
    "  4    FILE was not found\n"
    "  5    more than two parameters\n"
    "  6    the first parameter is no mode (an empty one included), a bad\n"
    "       option or option value, '@' with --dry-run, or a mode given\n"
    "       both as a parameter and as an option\n"
    "  7    the second parameter is no '+MASK', its mask names another\n"
    "       directory, or a mask is given both ways\n"
    "  8    more space asked for than the disk has\n"
    "  9    more space asked for than the files that may take part hold\n"
    "  10   a file could not be erased; the run stopped at it\n"
    "  11   '@' with standard output not on the terminal, or with --json\n"
    "  13   the report could not be written, the directory could not be\n"
    "       entered or read, another run works in it, memory ran out, or\n"
    "       the program runs with more rights than its user's (set-user-ID,\n"
    "       set-group-ID, file capabilities); a line on standard error says\n"
    "       why (Linux only)\n"
    "  14   the target was not reached: the files ran out first, or less is\n"
    "       free than asked once the run counted it as freed (Linux only)\n"
    "  130  Ctrl-C (ended by SIGINT); no final line\n"
    "  141  the reader of the report went away (ended by SIGPIPE), quietly\n"
    "  255  the terminal went away; no final line\n"
    "\n"
    "See kova(1) for the details.\n";

// The literals are joined at compile time, so KOVA_VERSION has to be a quoted string: defined as
// "1.0", it gives "kova 1.0" and a line end. A bare number would not compile here.
constexpr const char kVersion[] = "kova " KOVA_VERSION "\n";

}  // namespace

// The pointer leads to a constant that lives as long as the program, so a caller may keep it and
// must not free it. The same holds for the two functions below.
const char* UsageText() { return kUsage; }
// This one carries the program's name and the line end, ready to be written as it is.
const char* VersionText() { return kVersion; }
// The bare version, with neither name nor line end, for a caller that puts it into text of its
// own.
const char* ProgramVersion() { return KOVA_VERSION; }

// The result is the exit status that the usage text promises for --help and --version. The text
// goes straight to the writer with plain LF line ends, without the CR LF handling that ReportBytes
// gives the report.
int AnswerInformationRequest(Request request) {
    // Every request other than Version is answered with the usage text, so a new kind of Request
    // would show the help until it gets a case here.
    const char* text = request == Request::Version ? kVersion : kUsage;
    // With Hold::Nothing, Add writes the whole text before it returns, so no Flush has to follow
    // and its result covers the real write. Under Hold::Blocks a text this short, well below 64
    // KiB, would stay in the buffer and be lost, since the writer has no destructor that flushes
    // it.
    ReportWriter out(kStandardOutput, ReportWriter::Hold::Nothing);
    // The errno comes from the writer, which saved it right after the failed write; the global
    // errno may have been changed by a later call. A full disk behind a redirected standard output
    // thus ends as a failure with its reason, not as a silent success.
    if (!out.Add(text)) EndWithHostFailure("cannot write to standard output", out.Error());
    return 0;
}

}  // namespace kova::host
