// The lines a hosted platform's limits add to the report (hosted_platform.h),
// written through the report channel as the core's own lines are, so that
// they page and reach JSON's silence alike. A DOS-sized build has no limits
// and writes nothing.
#ifndef KOVA_ENGINE_LIMIT_LINES_H
#define KOVA_ENGINE_LIMIT_LINES_H

#include "base/program.h"
#include "console/output.h"

namespace kova {

// Writes the lines of that stage; answers whether there were any.
inline bool WriteLimitLines(Platform&, Program&, LimitStage) { return false; }
inline bool WriteLimitLines(HostedPlatform& os, Program& p, LimitStage stage) {
    Text line;
    uint16_t n = 0;
    for (; LimitLine(os, stage, n, line); ++n) WriteLineOut(p, line, true);
    return n > 0;
}

}  // namespace kova

#endif
