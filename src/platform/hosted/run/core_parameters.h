// The parameters the core is handed, from the mode and mask the user gave
// and the options that change the mode: with --dry-run, "!", "#N" and
// "$FILE" become their previews ("!" the letter of its preview, which no
// command line can give, "#N" "%N", "$FILE" "&FILE"), while "?", "%" and
// "&" stay as they are; "@" has no preview and becomes a first parameter
// the core refuses (code 6). A first parameter that begins with the letter
// of the preview of "!" is refused in the same way, so that only the
// option can ask for that preview.
#ifndef KOVA_PLATFORM_HOST_RUN_CORE_PARAMETERS_H
#define KOVA_PLATFORM_HOST_RUN_CORE_PARAMETERS_H

#include <string>
#include <vector>

namespace kova::host {

struct CoreParameters {
    std::vector<std::string> parameters;
    bool previewRefused = false;  // --dry-run met "@": the first parameter was refused
};

CoreParameters CoreParametersOf(const std::vector<std::string>& given, bool dryRun);

}  // namespace kova::host

#endif
