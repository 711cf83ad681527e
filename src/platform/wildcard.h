// DOS wildcard matching, shared by the platforms. Name and extension match
// apart; "?" matches one character, or none once that part of the name has
// ended; "*" matches the rest of its part; letters compare without regard to
// ASCII case. A pattern without a dot matches only names without an
// extension, so "*.*" is the pattern for every name.
#ifndef KOVA_PLATFORM_WILDCARD_H
#define KOVA_PLATFORM_WILDCARD_H

#include <cstddef>

namespace kova {

enum class NameRules {
    // 8.3 names: split at the first dot; pattern parts beyond 8 and 3
    // characters are ignored, as DOS turns a pattern into its 11-byte form.
    Dos,
    // Host names of any length: both split at the last dot, nothing cut.
    Long,
};

bool MatchesWildcard(const char* pattern, size_t patternLen, const char* name, size_t nameLen,
                     NameRules rules);

}  // namespace kova

#endif
