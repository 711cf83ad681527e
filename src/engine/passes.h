// The groups found by passes over the directory, holding no list: per
// cycle a selection pass finds the oldest stamp above LowerBound, and a
// processing pass lists and treats every file carrying exactly that stamp.
// The directory is the only store, and the preview modes keep their marks
// in it. This is the DOS program's way, in no more memory than one entry.
#ifndef KOVA_ENGINE_PASSES_H
#define KOVA_ENGINE_PASSES_H

#include "engine/engine.h"

namespace kova {

// Runs the cycles until a way out ends the run.
[[noreturn]] void RunPasses(Engine& en);

}  // namespace kova

#endif
