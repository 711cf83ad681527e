// The options of the Linux command line (kova(1)), read by getopt_long
// before the mode: "--name=value" or "--name value", a long name cut
// short where no other begins the same way, short options grouped
// ("-nC DIR", "-CDIR"), and "--" ending them; a value is taken whatever
// it looks like ("--exclude -n", "-C --json"). Two modes given as
// options that cannot go together are a bad option here; a mode or mask
// given both as an option and as a parameter is the parameters' fault
// (core_parameters.h). The first argument that is no option
// (every mode, and "-" alone) ends them too, so that the mode and the mask
// are handed on exactly as given. Nothing is done here: what the options
// ask for is only read and checked.
#ifndef KOVA_PLATFORM_HOST_RUN_OPTIONS_H
#define KOVA_PLATFORM_HOST_RUN_OPTIONS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/files/listing_rules.h"
#include "platform/hosted/run/limits.h"
#include "platform/hosted/run/option_values.h"

namespace kova::host {

enum class Request : uint8_t {
    Run,      // the program proper
    Help,     // --help, -h: the usage text
    Version,  // --version
};

// A mode given by an option of its own instead of the first parameter's
// letter, so that no shell needs it quoted.
enum class ModeOption : uint8_t {
    List,     // --list: as "?"
    Ask,      // --ask: as "@"
    Oldest,   // --oldest: as "!"
    Free,     // --free=SIZE: as "#SIZE", a free-space limit
    RoomFor,  // --room-for=FILE: as "$FILE", a free-space limit of the file's size
};

struct GivenMode {
    ModeOption mode;
    std::string value;  // SIZE or FILE as given; empty for the others
};

struct Options {
    Request request = Request::Run;
    // -C, --directory: entered in the order given, each from the one
    // before, as "cd" would.
    std::vector<std::string> directories;
    ListingRules rules;  // --min-age, --keep-newest, --exclude, --include-hidden, --ignore-case
    // --max-size, --older-than, --free-inodes, the start marks, the brake,
    // --whole-groups: as given, read once the file system is known.
    LimitOptions limits;
    bool dryRun = false;  // -n, --dry-run
    bool json = false;    // --json
    // --list ... --room-for. A mode of its own (--list, --ask, --oldest)
    // comes alone; given again, an option counts as last given.
    std::vector<GivenMode> modes;
    bool maskGiven = false;  // --mask: the mask of "+MASK"
    std::string mask;
    // The mode and the mask, as given.
    std::vector<std::string> parameters;
};

struct ParsedOptions {
    Options options;
    // What is wrong with the command line, as one line without the
    // program's name or a line end (user text in it shown safely); empty
    // when the options are good.
    std::string error;
};

// The mode option as the user would write it in full: "--list",
// "--free=10G".
std::string ShownMode(const GivenMode& given);

// args: the arguments after the program's own name. --help and --version
// are answered as soon as they are met: what follows them is not read.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace kova::host

#endif
