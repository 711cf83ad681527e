// The parameters the core is handed (see core_parameters.h).
#include "platform/hosted/run/core_parameters.h"

#include "platform/config.h"

namespace kova::host {
namespace {

// The preview letter of a mode letter; 0 where --dry-run leaves the mode
// as it is.
char PreviewOf(char letter) {
    switch (letter) {
        case '!': return kEraseGroupPreviewLetter;
        case '#': return '%';
        case '$': return '&';
        default: return 0;
    }
}

}  // namespace

CoreParameters CoreParametersOf(const std::vector<std::string>& given, bool dryRun) {
    CoreParameters c;
    c.parameters = given;
    if (given.empty() || given[0].empty()) return c;
    std::string& first = c.parameters[0];
    // An empty first parameter is no mode: the core refuses it with 6.
    if (first[0] == kEraseGroupPreviewLetter) {
        first.clear();
        return c;
    }
    if (!dryRun) return c;
    if (first[0] == '@') {
        first.clear();
        c.previewRefused = true;
        return c;
    }
    if (const char preview = PreviewOf(first[0]); preview != 0) first[0] = preview;
    return c;
}

}  // namespace kova::host
