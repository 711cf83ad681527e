// The groups found by passes over the directory, holding no list: per
// cycle a selection pass finds the oldest stamp above LowerBound, and a
// processing pass lists and treats every file carrying exactly that stamp.
// The directory is the only store; the preview modes keep their marks in
// the bitmap the engine is handed (disk/preview_marks.h). This is the way
// of a program lent no memory, in no more than one entry and the bitmap.
#ifndef KOVA_ENGINE_PASSES_H
#define KOVA_ENGINE_PASSES_H

#include "engine/engine.h"

namespace kova {

// Runs the cycles until a way out ends the run.
[[noreturn]] void RunPasses(Engine& en);

}  // namespace kova

#endif
