// The oldest-first loop: per cycle a selection pass finds the oldest stamp
// above LowerBound, a processing pass lists and treats every file carrying
// exactly that stamp. No list of files is ever held: the directory is the
// only store, and the preview modes keep their marks in it.
#ifndef KOVA_ENGINE_PASSES_H
#define KOVA_ENGINE_PASSES_H

#include "run/program.h"

namespace kova {

// Sets the engine state, runs the preparation and the loop. Every way out
// is a call of Finish.
[[noreturn]] void RunEngine(Program& p);

}  // namespace kova

#endif
