// The engine's entry (see run_engine.h).
#include "engine/run_engine.h"

#include "engine/engine.h"
#include "engine/indexed.h"
#include "engine/passes.h"
#include "engine/prepare_run.h"

namespace kova {

// Prepares the run, tries the indexed walk when memory was lent, and goes on to the passes if
// RunIndexed returns.
void RunEngine(Program& p, Memory* memory, PreviewMarks& marks) {
    Engine en{p, EngineState{}};
    PrepareRun(p);
    if (memory != nullptr) RunIndexed(en, *memory);
    en.marks = &marks;
    RunPasses(en);
}

}  // namespace kova
