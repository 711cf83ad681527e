// The passes (see passes.h).
#include "engine/passes.h"

#include "engine/day_number.h"

namespace kova {
namespace {

// The smallest order above LowerBound; of equal ones the first in search
// order wins, and its stamp is the group's. found says whether there was
// one (Candidate alone cannot: a stamp may lie at the ceiling).
StampValue SelectionPass(Engine& en, bool& found) {
    StampValue chosen = 0;
    found = false;
    SearchEntry e;
    uint32_t position = 0;
    en.p.os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; en.p.os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            const StampOrder order = OrderOf(e.Time);
            if (AboveBound(en.s, order) && (!found || order < en.s.Candidate)) {
                found = true;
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
        bool found = false;
        const StampValue chosen = SelectionPass(en, found);
        if (!found) EndRunNoGroupLeft(en);
        BeginGroup(en, chosen);
        ProcessingPass(en);
        AfterGroup(en);
    }
}

}  // namespace kova
