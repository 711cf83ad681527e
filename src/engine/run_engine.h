// The engine's entry: the preparation, then the loop over the groups.
#ifndef KOVA_ENGINE_RUN_ENGINE_H
#define KOVA_ENGINE_RUN_ENGINE_H

#include "base/program.h"
#include "disk/preview_marks.h"
#include "platform/memory.h"

namespace kova {

// Sets the engine state, runs the preparation, then walks the groups: by
// one read of the directory with the memory lent, or by two passes per
// group without it, also where the memory runs out; the passes keep a
// preview's marks in marks (all clear when handed over). Every way out is
// a call of Finish.
[[noreturn]] void RunEngine(Program& p, Memory* memory, PreviewMarks& marks);

}  // namespace kova

#endif
