// The options of the Linux command line (kova(1)), read GNU style before
// the mode: "--name=value" or "--name value", a long name cut short where
// no other begins the same way, short options grouped ("-nC DIR",
// "-CDIR"), and "--" ending them. The first argument that is no option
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

namespace kova::host {

enum class Request : uint8_t {
    Run,      // the program proper
    Help,     // --help, -h: the usage text
    Version,  // --version
};

struct Options {
    Request request = Request::Run;
    // -C, --directory: entered in the order given, each from the one
    // before, as "cd" would.
    std::vector<std::string> directories;
    ListingRules rules;  // --min-age, --keep-newest, --exclude
    // --max-size, --older-than, --free-inodes, the start marks, the brake,
    // --whole-groups: as given, read once the file system is known.
    LimitOptions limits;
    bool dryRun = false;  // -n, --dry-run
    bool json = false;    // --json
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

// args: the arguments after the program's own name. --help and --version
// are answered as soon as they are met: what follows them is not read.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The value of --min-age in seconds: a whole number, alone (seconds) or
// with one of s, m, h, d and w after it. False for anything else and for
// an age past the largest count of seconds.
bool ParseAge(std::string_view text, int64_t& seconds);

// The value of --keep-newest: a whole number, 0 or more.
bool ParseFileCount(std::string_view text, uint64_t& count);

}  // namespace kova::host

#endif
