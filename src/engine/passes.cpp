// The passes (see passes.h).
#include "engine/passes.h"

#include "engine/day_number.h"

namespace kova {
namespace {

// The smallest order strictly between LowerBound and Candidate; of equal
// ones the first in search order wins, and its stamp is the group's.
StampValue SelectionPass(Engine& en) {
    StampValue chosen = 0;
    SearchEntry e;
    uint32_t position = 0;
    en.p.os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; en.p.os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            const StampOrder order = OrderOf(e.Time);
            if (order > en.s.LowerBound && order < en.s.Candidate) {
                en.s.Candidate = order;
                chosen = e.Time;
            }
        }
        en.p.os.FindNextEntry(e);
    }
    return chosen;
}

void ProcessingPass(Engine& en) {
    bool firstOfGroup = true;
    SearchEntry e;
    uint32_t position = 0;
    en.p.os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; en.p.os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            if (e.Time == en.s.GroupTime) {
                if (TreatFile(en, e, position, firstOfGroup) != Treated::KeptOut) firstOfGroup = false;
            }
            AfterEntry(en);
        }
        en.p.os.FindNextEntry(e);
    }
}

}  // namespace

void RunPasses(Engine& en) {
    for (;;) {
        en.s.Candidate = kDayCeiling;
        const StampValue chosen = SelectionPass(en);
        if (en.s.Candidate == kDayCeiling) EndRunNoGroupLeft(en);
        BeginGroup(en, chosen);
        ProcessingPass(en);
        AfterGroup(en);
    }
}

}  // namespace kova
