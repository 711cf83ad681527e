// DOS wildcard matching (see wildcard.h).
#include "platform/sim/wildcard.h"

#include "platform/platform.h"

namespace kova::sim {
namespace {

struct Part {
    const char* p;
    size_t n;
};

// Splits at the first dot; the dot belongs to neither part.
void SplitAtDot(const char* s, size_t n, Part& base, Part& ext) {
    size_t dot = 0;
    while (dot < n && s[dot] != '.') ++dot;
    base = {s, dot};
    ext = dot < n ? Part{s + dot + 1, n - dot - 1} : Part{s + n, 0};
}

bool MatchPart(Part pat, Part name) {
    size_t j = 0;
    for (size_t i = 0; i < pat.n; ++i) {
        const char c = pat.p[i];
        if (c == '*') return true;
        if (j >= name.n) {
            if (c == '?') continue;  // "?" stands for no character at the end
            return false;
        }
        if (c != '?' && UpperCaseChar(c) != UpperCaseChar(name.p[j])) return false;
        ++j;
    }
    return j == name.n;
}

}  // namespace

bool MatchesWildcard(const char* pattern, size_t patternLen, const char* name, size_t nameLen) {
    Part patBase, patExt, nameBase, nameExt;
    SplitAtDot(pattern, patternLen, patBase, patExt);
    SplitAtDot(name, nameLen, nameBase, nameExt);
    if (patBase.n > 8) patBase.n = 8;
    if (patExt.n > 3) patExt.n = 3;
    return MatchPart(patBase, nameBase) && MatchPart(patExt, nameExt);
}

}  // namespace kova::sim
