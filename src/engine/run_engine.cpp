// The engine's entry (see run_engine.h).
#include "engine/run_engine.h"

#include "engine/engine.h"
#include "engine/indexed.h"
#include "engine/passes.h"
#include "engine/prepare_run.h"

namespace kova {

void RunEngine(Program& p, Memory* memory, PreviewMarks& marks) {
    Engine en{p, EngineState{}};
    // Files kept out at their turn are asked of the platform unless the
    // run only lists them; it may ready that while the listing is read.
    if (!p.Mode->Keep || p.Mode->Preview) KeptOutSoon(p.os);
    PrepareRun(p);
    if (memory != nullptr) RunIndexed(en, *memory);
    en.marks = &marks;
    RunPasses(en);
}

}  // namespace kova
