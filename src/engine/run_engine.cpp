// The engine's entry (see run_engine.h).
#include "engine/run_engine.h"

#include "engine/engine.h"
#include "engine/passes.h"
#include "engine/prepare_run.h"

namespace kova {

void RunEngine(Program& p, Memory*) {
    Engine en{p, EngineState{}};
    PrepareRun(p, en.s.Marks);
    RunPasses(en);
}

}  // namespace kova
