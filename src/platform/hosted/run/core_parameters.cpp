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

bool IsPlatformLetter(char c) { return c == kEraseGroupPreviewLetter || c == kLimitsLetter || c == kLimitsPreviewLetter; }

bool HasSpaceTarget(char letter) { return letter == '#' || letter == '$' || letter == '%' || letter == '&'; }

}  // namespace

CoreParameters CoreParametersOf(const std::vector<std::string>& given, bool dryRun, bool limits) {
    CoreParameters c;
    c.parameters = given;
    if (limits && (given.empty() || given[0].empty() || given[0][0] == '+')) {
        const char letter = dryRun ? kLimitsPreviewLetter : kLimitsLetter;
        c.parameters.insert(c.parameters.begin(), std::string(1, letter));
        return c;
    }
    if (given.empty() || given[0].empty()) return c;
    std::string& first = c.parameters[0];
    // An empty first parameter is no mode: the core refuses it with 6.
    if (IsPlatformLetter(first[0])) {
        first.clear();
        return c;
    }
    if (limits && !HasSpaceTarget(first[0])) {
        first.clear();
        c.limitsRefused = true;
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
