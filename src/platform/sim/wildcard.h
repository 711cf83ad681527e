// DOS wildcard matching of 8.3 names, as the simulated PC's searches do it.
// Name and extension match apart, each split at the first dot; pattern
// parts beyond 8 and 3 characters are ignored, as DOS turns a pattern into
// its 11-byte form; "?" matches one character, or none once that part of
// the name has ended; "*" matches the rest of its part; letters compare
// without regard to ASCII case. A pattern without a dot matches only names
// without an extension, so "*.*" is the pattern for every name.
#ifndef KOVA_PLATFORM_SIM_WILDCARD_H
#define KOVA_PLATFORM_SIM_WILDCARD_H

#include <cstddef>

namespace kova::sim {

bool MatchesWildcard(const char* pattern, size_t patternLen, const char* name, size_t nameLen);

}  // namespace kova::sim

#endif
