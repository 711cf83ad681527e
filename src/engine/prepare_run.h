// The engine's first stage: the directory total, the summary of the
// directory and the disk, and in the target modes the space to regain.
#ifndef KOVA_ENGINE_PREPARE_RUN_H
#define KOVA_ENGINE_PREPARE_RUN_H

#include "base/program.h"
#include "disk/preview_marks.h"

namespace kova {

// Returns only when the run goes on to the passes; every refusal ends the
// run through Finish (codes 2, 3, 4, 8, 9, and 10 for a preview mark that
// cannot be read back). Where the clears of a preview do not hold, the
// marks are to be kept in memory from the start.
void PrepareRun(Program& p, PreviewMarks& marks);

}  // namespace kova

#endif
