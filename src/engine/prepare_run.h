// The engine's first stage: the directory total, the summary of the
// directory and the disk, and in the target modes the space to regain.
#ifndef KOVA_ENGINE_PREPARE_RUN_H
#define KOVA_ENGINE_PREPARE_RUN_H

#include "base/program.h"

namespace kova {

// Returns only when the run goes on to the passes; every refusal ends the
// run through Finish (codes 2, 3, 4, 8 and 9).
void PrepareRun(Program& p);

}  // namespace kova

#endif
