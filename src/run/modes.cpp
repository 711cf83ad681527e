// Members of the mode sets, as letters.
#include "run/modes.h"

namespace kova {
namespace {

// Answers whether a mode letter belongs to a named set: Members gives the set as a string of its
// letters and InModeSet scans that string. A new ModeSet value needs a case of its own here.
const char* Members(ModeSet set) {
    switch (set) {
        case ModeSet::Valid: return "!#$%&?@";
        case ModeSet::Interactive: return "?@";
        case ModeSet::NoPage: return "#$";
        case ModeSet::Preview: return "%&";
        case ModeSet::Size: return "#%";
        case ModeSet::File: return "$&";
        case ModeSet::Target: return "#$%&";
        case ModeSet::Auto: return "!#$%&?";
        case ModeSet::Keep: return "%&?";
        case ModeSet::Freeing: return "#$";
        case ModeSet::Repeat: return "#$%&@";
    }
    return "";
}

}  // namespace

bool InModeSet(ModeSet set, char mode) {
    if (mode == '\0') return false;
    // For Keep the scan walks "%&?", so '?' matches on the third step, while '#' reaches the
    // terminator and is no member.
    for (const char* m = Members(set); *m != '\0'; ++m)
        if (*m == mode) return true;
    return false;
}

}  // namespace kova
