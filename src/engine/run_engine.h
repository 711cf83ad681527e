// The engine's entry: the preparation, then the loop over the groups.
#ifndef KOVA_ENGINE_RUN_ENGINE_H
#define KOVA_ENGINE_RUN_ENGINE_H

#include "base/program.h"
#include "platform/memory.h"

namespace kova {

// Sets the engine state, runs the preparation, then walks the groups: by
// one read of the directory with the memory lent (hosted builds), by two
// passes per group without it (DOS), or without it also where the memory
// runs out. Every way out is a call of Finish.
[[noreturn]] void RunEngine(Program& p, Memory* memory);

}  // namespace kova

#endif
