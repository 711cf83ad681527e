// The parameters the core is handed, from the mode and mask the user gave
// and the options that give or change them.
//
// A mode given by an option becomes its letter ("--list" "?", "--ask"
// "@", "--oldest" "!", "--free=SIZE" "#SIZE", "--room-for=FILE"
// "$FILE") in front of the parameters, and "--mask=PATTERN" the
// parameter "+PATTERN" after the mode, so that each runs exactly as its
// letter does. A mode given both ways, or a mask, is handed over as an
// empty parameter in its place, which the core refuses (6 for the mode, 7
// for the mask), as it does "--mask" with no mode at all (6).
//
// With --dry-run, "!", "#N" and "$FILE" become their previews ("!" the
// letter of its preview, which no command line can give, "#N" "%N",
// "$FILE" "&FILE"), while "?", "%" and "&" stay as they are; "@" has no
// preview and becomes a first parameter the core refuses (code 6). A
// first parameter that begins with the letter of the preview of "!" is
// refused in the same way, so that only the option can ask for that
// preview; so is one that begins with the letter of a run that limits
// steer.
#ifndef KOVA_PLATFORM_HOST_RUN_CORE_PARAMETERS_H
#define KOVA_PLATFORM_HOST_RUN_CORE_PARAMETERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hosted/run/options.h"

namespace kova::host {

// Why a parameter was handed over empty.
enum class ParameterConflict : uint8_t {
    None,
    ModeTwice,        // a mode letter and a mode option
    MaskTwice,        // a second parameter and --mask
    MaskWithoutMode,  // --mask, and no mode of either kind
};

struct CoreParameters {
    std::vector<std::string> parameters;
    bool previewRefused = false;  // --dry-run met "@": the first parameter was refused
    bool limitsRefused = false;   // limits met a mode without a space target ("?", "@", "!")
    bool limitsAlone = false;     // limits steer the run with no mode: the core's first parameter is theirs
    // The mode and the mask as the user gave them, a mode or mask option
    // written as its parameter ("--free=5G" as "#5G"), before --dry-run
    // and before a conflict emptied one.
    std::vector<std::string> given;
    std::string modeOption;  // the mode option in full ("--free=5G"); empty when none was given
    std::string maskOption;  // "--mask=PATTERN"; empty when not given
    ParameterConflict conflict = ParameterConflict::None;
};

// From the parameters alone. limits: the command line sets limits
// (limits.h). A run of limits alone gets the letter of such a run (or of
// its preview) as its mode, before a "+MASK" if one is given; with "#",
// "$", "%" or "&" the mode stays, and the limits join its target; any
// other mode is refused (code 6).
CoreParameters CoreParametersOf(const std::vector<std::string>& given, bool dryRun, bool limits = false);

// From the options, the mode and mask options among them. At most one
// mode option: the options refuse more (options.h).
CoreParameters CoreParametersOf(const Options& options);

}  // namespace kova::host

#endif
