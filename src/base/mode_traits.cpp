// The table of modes (see mode_traits.h): one row per mode.
#include "base/mode_traits.h"

#include "platform/config.h"

namespace kova {
namespace {

constexpr TargetKind kNone = TargetKind::None, kSize = TargetKind::Size, kFile = TargetKind::File,
                     kLimits = TargetKind::Limits;
// "#" and "$" never pause on DOS; where every line pages, they do.
constexpr bool kTargetRunNoPage = !kEveryLinePages;

// Letter Valid Interactive NoPage Preview Target Auto AsksPerFile Keep Freeing Repeat ContinuePrompt
// BoundMovesPast ResultWords
constexpr ModeTraits kModes[] = {
    {'?', true, true, false, false, kNone, true, false, true, false, false, true, true, " - NOT "},
    {'@', true, true, false, false, kNone, false, true, false, false, true, false, true, " - "},
    {'!', true, false, false, false, kNone, true, false, false, false, false, false, false, " - "},
    {'#', true, false, kTargetRunNoPage, false, kSize, true, false, false, true, true, false, false, " - "},
    {'%', true, false, false, true, kSize, true, false, true, false, true, false, false, " - would be "},
    {'$', true, false, kTargetRunNoPage, false, kFile, true, false, false, true, true, false, false, " - "},
    {'&', true, false, false, true, kFile, true, false, true, false, true, false, false, " - would be "},
    // The preview of "!", for a platform's own option of a dry run: the
    // oldest group listed as "!" would erase it. Its letter is no character
    // of a command line, and 0 (no mode) on a build that has no such option.
    {kEraseGroupPreviewLetter, true, false, false, true, kNone, true, false, true, false, false, false, false,
     " - would be "},
};

// A run that the platform's own limits steer, as "#" runs, and its
// preview, as "%" shows one: rows a build without such limits (whose
// letters for them are 0) leaves out.
constexpr ModeTraits kLimitModes[] = {
    {kLimitsLetter, true, false, kTargetRunNoPage, false, kLimits, true, false, false, true, true, false, false, " - "},
    {kLimitsPreviewLetter, true, false, false, true, kLimits, true, false, true, false, true, false, false,
     " - would be "},
};

constexpr ModeTraits kNoMode = {0, false, false, false, false, kNone, false, false, false, false, false, false,
                                false, ""};

// Every row asks per file exactly when it does not treat files by itself.
constexpr bool Consistent() {
    for (const ModeTraits& m : kModes)
        if (m.Auto == m.AsksPerFile) return false;
    for (const ModeTraits& m : kLimitModes)
        if (m.Auto == m.AsksPerFile) return false;
    return true;
}
static_assert(Consistent(), "a mode either asks per file or treats files by itself");

}  // namespace

const ModeTraits& TraitsOf(char letter) {
    if (letter == '\0') return kNoMode;
    for (const ModeTraits& m : kModes)
        if (m.Letter == letter) return m;
    if (kLimitsLetter != 0)
        for (const ModeTraits& m : kLimitModes)
            if (m.Letter == letter) return m;
    return kNoMode;
}

}  // namespace kova
