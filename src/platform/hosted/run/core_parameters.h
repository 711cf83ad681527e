// The parameters the core is handed, from the mode and mask the user gave
// and the options that change the mode: with --dry-run, "!", "#N" and
// "$FILE" become their previews ("!" the letter of its preview, which no
// command line can give, "#N" "%N", "$FILE" "&FILE"), while "?", "%" and
// "&" stay as they are; "@" has no preview and becomes a first parameter
// the core refuses (code 6). A first parameter that begins with the letter
// of the preview of "!" is refused in the same way, so that only the
// option can ask for that preview. The same holds for the letters of a
// run that limits steer.
#ifndef KOVA_PLATFORM_HOST_RUN_CORE_PARAMETERS_H
#define KOVA_PLATFORM_HOST_RUN_CORE_PARAMETERS_H

#include <string>
#include <vector>

namespace kova::host {

struct CoreParameters {
    std::vector<std::string> parameters;
    bool previewRefused = false;  // --dry-run met "@": the first parameter was refused
    bool limitsRefused = false;   // limits met a mode without a space target ("?", "@", "!")
};

// limits: the command line sets limits (limits.h). A run of limits alone
// gets the letter of such a run (or of its preview) as its mode, before a
// "+MASK" if one is given; with "#", "$", "%" or "&" the mode stays, and
// the limits join its target; any other mode is refused (code 6).
CoreParameters CoreParametersOf(const std::vector<std::string>& given, bool dryRun, bool limits = false);

}  // namespace kova::host

#endif
