// The passes (see passes.h).
#include "engine/passes.h"

#include "engine/day_number.h"

namespace kova {
namespace {

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
           a.Min == b.Min && a.Sec == b.Sec;
}

// The smallest day number strictly between LowerBound and Candidate; of
// equal ones the first in search order wins.
void SelectionPass(Engine& en) {
    SearchEntry e;
    uint32_t position = 0;
    en.p.os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; en.p.os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            const FileStamp st = UnpackStamp(e.Time);
            const double day = StampDayNumber(st);
            if (day > en.s.LowerBound && day < en.s.Candidate) {
                en.s.Candidate = day;
                en.s.GroupStamp = st;
            }
        }
        en.p.os.FindNextEntry(e);
    }
}

void ProcessingPass(Engine& en) {
    bool firstOfGroup = true;
    SearchEntry e;
    uint32_t position = 0;
    en.p.os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; en.p.os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            if (SameStamp(UnpackStamp(e.Time), en.s.GroupStamp)) {
                TreatFile(en, e, position, firstOfGroup);
                firstOfGroup = false;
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
        SelectionPass(en);
        if (en.s.Candidate == kDayCeiling) EndRunWithCount(en);
        ProcessingPass(en);
        AfterGroup(en);
    }
}

}  // namespace kova
