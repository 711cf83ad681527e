// The engine's entry (see run_engine.h).
#include "engine/run_engine.h"

#include "engine/engine.h"
#include "engine/indexed.h"
#include "engine/passes.h"
#include "engine/prepare_run.h"

namespace kova {

void RunEngine(Program& p, Memory* memory) {
    Engine en{p, EngineState{}};
    PrepareRun(p, en.s.Marks);
    if (memory != nullptr) RunIndexed(en, *memory);
    RunPasses(en);
}

}  // namespace kova
