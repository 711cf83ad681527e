// The parameters the core is handed (see core_parameters.h).
#include "platform/hosted/run/core_parameters.h"

#include "base/mode_traits.h"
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

char LetterOf(ModeOption mode) {
    switch (mode) {
        case ModeOption::List: return '?';
        case ModeOption::Ask: return '@';
        case ModeOption::Oldest: return '!';
        case ModeOption::Free: return '#';
        case ModeOption::RoomFor: return '$';
    }
    return 0;
}

// The letters only the platform gives, never a command line.
bool IsPlatformLetter(char c) { return c == kEraseGroupPreviewLetter || c == kLimitsLetter || c == kLimitsPreviewLetter; }

// The previews count too: a user may give "%" or "&" directly, and this is asked before --dry-run
// changes a letter.
bool HasSpaceTarget(char letter) { return letter == '#' || letter == '$' || letter == '%' || letter == '&'; }

bool BeginsWithMode(const std::string& parameter) { return !parameter.empty() && TraitsOf(parameter[0]).Valid; }

// The mode and mask in the parameters' own form, before --dry-run.
CoreParameters GivenAsParameters(const Options& options) {
    CoreParameters c;
    c.given = options.parameters;
    if (!options.modes.empty()) {
        const GivenMode& mode = options.modes.front();
        c.modeOption = ShownMode(mode);
        if (!c.given.empty() && BeginsWithMode(c.given[0])) {
            c.conflict = ParameterConflict::ModeTwice;
            c.parameters = c.given;
            c.parameters[0].clear();
            return c;
        }
        // "--free=5G" becomes "#5G" in front, so a "+*.txt" given alone moves from first to second
        // place.
        c.given.insert(c.given.begin(), LetterOf(mode.mode) + mode.value);
    }
    c.parameters = c.given;
    if (!options.maskGiven) return c;
    c.maskOption = "--mask=" + options.mask;
    // Judged after the mode option has joined the list, so "--free=5G" with limits is not limits
    // alone.
    const bool limitsAlone = options.limits.Any() && (c.given.empty() || c.given[0].empty() || c.given[0][0] == '+');
    if (limitsAlone && !c.given.empty()) {
        // Limits alone take the mask as their first parameter.
        c.conflict = ParameterConflict::MaskTwice;
        // CoreParametersOf later puts the limits' letter before this empty parameter, which makes
        // it the second one, where the core refuses a mask.
        c.parameters[0].clear();
    } else if (limitsAlone) {
        // First only for now: the limits' letter is still to go in before it.
        c.given.push_back("+" + options.mask);
        c.parameters = c.given;
    } else if (c.given.empty()) {
        c.conflict = ParameterConflict::MaskWithoutMode;
        c.parameters = {"", "+" + options.mask};
    } else if (c.given.size() >= 2) {
        c.conflict = ParameterConflict::MaskTwice;
        // Only the copy handed over is emptied; given keeps the mask as the user typed it.
        c.parameters[1].clear();
    } else {
        c.given.push_back("+" + options.mask);
        c.parameters = c.given;
    }
    return c;
}

}  // namespace

// Options are first turned into parameters, then the letters are adjusted for limits and
// --dry-run. The second step's own given is dropped, since it may already hold an emptied
// parameter.
CoreParameters CoreParametersOf(const Options& options) {
    CoreParameters c = GivenAsParameters(options);
    const CoreParameters dry = CoreParametersOf(c.parameters, options.dryRun, options.limits.Any());
    c.parameters = dry.parameters;
    c.previewRefused = dry.previewRefused;
    c.limitsRefused = dry.limitsRefused;
    c.limitsAlone = dry.limitsAlone;
    return c;
}

// The order of the tests matters: limits alone, then letters no user may give, then limits with an
// unfit mode, and --dry-run last.
CoreParameters CoreParametersOf(const std::vector<std::string>& given, bool dryRun, bool limits) {
    CoreParameters c;
    c.parameters = given;
    c.given = given;
    if (limits && (given.empty() || given[0].empty() || given[0][0] == '+')) {
        const char letter = dryRun ? kLimitsPreviewLetter : kLimitsLetter;
        c.parameters.insert(c.parameters.begin(), std::string(1, letter));
        c.limitsAlone = true;
        // Returning here keeps the letter just inserted from being refused below as a platform
        // letter; it is already the preview's where --dry-run asks for one.
        return c;
    }
    if (given.empty() || given[0].empty()) return c;
    std::string& first = c.parameters[0];
    // An empty first parameter is no mode: the core refuses it with 6.
    if (IsPlatformLetter(first[0])) {
        first.clear();
        return c;
    }
    // Tested before --dry-run, so "@" with both sets limitsRefused and not previewRefused.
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
    // Only the letter changes, so "#5G" becomes "%5G"; "?" has no preview letter and stays.
    if (const char preview = PreviewOf(first[0]); preview != 0) first[0] = preview;
    return c;
}

}  // namespace kova::host
