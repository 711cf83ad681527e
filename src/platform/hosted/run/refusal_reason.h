// Why a run was refused, as one line for standard error: the final line
// of the report gives only the code ("Error in first parameter [6]"), so
// a run from cron whose report goes to a file would otherwise fail
// without a word where its mail goes. The line names the parameter as
// the user gave it (a mode or mask option as given: "--free=5XB") and
// says what is wrong with it, with the figures the run had, for example
//   kova: '#5XB': 'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)
//   kova: '#10T': to have 10995116277760 bytes free, 10990000000000 more must be freed: ...
// A parameter after the mode that is an option or names a directory gets a
// hint: options come before the mode, a directory is named with -C.
#ifndef KOVA_PLATFORM_HOST_RUN_REFUSAL_REASON_H
#define KOVA_PLATFORM_HOST_RUN_REFUSAL_REASON_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hosted/run/core_parameters.h"
#include "platform/report_notes.h"

namespace kova::host {

// What the file argument of "$" or "&" named, for a refusal with code 4.
enum class FileLookup : uint8_t {
    NothingFound,  // no entry of that name or pattern
    NoDirectory,   // its directory part cannot be read (missing, no permission)
    OnlyEmpty,     // only entries that take no space
};

struct RefusalFacts {
    // The mode and mask as the user gave them, a mode or mask option as
    // its parameter (CoreParameters::given).
    std::vector<std::string> parameters;
    bool previewRefused = false;  // --dry-run met "@"
    std::string modeOption;       // "--free=5G" where an option gave the mode
    std::string maskOption;       // "--mask=PATTERN" where it was given
    ParameterConflict conflict = ParameterConflict::None;
    bool limitsRefused = false;   // limits met a mode without a space target
    // Limits steer the run with no mode: parameters then begins with an
    // empty entry in the mode's place, so that it counts as the core does.
    bool limitsAlone = false;
    std::string limitsReason;     // what is wrong with the limits (codes 3, 8, 9), if they say
    bool json = false;                    // --json: no terminal to ask on
    bool summaryNoted = false;
    SummaryNote summary;  // its Directory is not kept
    bool targetNoted = false;
    TargetNote target;
    FileLookup lookup = FileLookup::NothingFound;
    // Why this user can erase nothing in the directory; empty when it may.
    std::string eraseDenied;
    // The parameters that name a directory (by their index in
    // parameters), for a refusal with code 5, 6 or 7: a directory is named
    // with -C.
    std::vector<size_t> directories;
};

// The facts the parameters give: what was given, and why one was refused
// before the core saw it.
RefusalFacts RefusalFactsOf(const CoreParameters& parameters);

// The line, without the program's name before it and without a line end,
// for the codes 3 to 9 and 11; empty for every other code. User text in
// it is shown as a terminal can show it safely.
std::string RefusalReason(uint8_t code, const RefusalFacts& facts);

}  // namespace kova::host

#endif
