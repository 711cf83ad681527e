// The groups found in one ordering of the directory, where the program lends
// the engine memory: the directory is read once through the find service,
// each file that takes part is noted in the memory lent (on a DOS-sized
// build its stamp, its size in clusters, its read-only bit, its 8.3 name
// and its place among the noted files, 19 bytes; a hosted build keeps only
// the stamp and the platform's place of the entry, and the platform gives
// the entry back by it), the notes are sorted by day number and place in
// the search, and the groups are walked in that order. The files
// of a group, and the rules they and the group go through, are exactly the
// passes' (engine.h): the first entry in search order wins a tie of day
// numbers, "?" and "@" move the bound past a day number whatever stamps
// share it, and what was erased or marked has left. So a run costs one read
// and one sort, O(F log F), where the passes make two scans per group.
#ifndef KOVA_ENGINE_INDEXED_H
#define KOVA_ENGINE_INDEXED_H

#include "engine/engine.h"
#include "platform/memory.h"

namespace kova {

// Reads, sorts and walks the groups until a way out ends the run. When the
// memory runs out while reading, it gives back what it took and answers
// false, before anything of the run was listed or treated.
bool RunIndexed(Engine& en, Memory& memory);

}  // namespace kova

#endif
