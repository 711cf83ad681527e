// The seven modes and the fixed sets of mode letters that choose behaviour.
#ifndef KOVA_RUN_MODES_H
#define KOVA_RUN_MODES_H

namespace kova {

enum class ModeSet {
    Valid,        // ! # $ % & ? @  accepted first characters of parameter 1
    Interactive,  // ? @            refused when standard output is redirected
    NoPage,       // # $            no page pauses
    Preview,      // % &            the archive bit marks files that would go
    Size,         // # %            the target is a byte count
    File,         // $ &            the target is the size of a file or mask
    Target,       // # $ % &        a space target applies
    Auto,         // ! # $ % & ?    files are treated without asking
    Keep,         // % & ?          nothing is erased
    Freeing,      // # $            totals are worded as freed
    Repeat,       // # $ % & @      the run goes on with the next group
};

// Whether the mode letter is a member of the set (exact character codes).
bool InModeSet(ModeSet set, char mode);

}  // namespace kova

#endif
