// The simulated PC's attribute requests, each with the fault its entry
// may carry (see sim_pc.h).
#include "platform/dos_rules.h"
#include "platform/sim/sim_pc.h"

namespace kova::sim {

uint16_t SimPc::GetAttributes(const Text& name) {
    Step();
    uint16_t error = 0;
    Entry* e = FindEntry(name, error);
    if (e != nullptr && e->fail.getattr != 0) error = e->fail.getattr;
    lastDosError_ = error;
    return error == 0 ? e->attr : 0;
}

void SimPc::SetAttributes(const Text& name, uint16_t attr) {
    Step();
    uint16_t error = 0;
    Entry* e = FindEntry(name, error);
    if (e != nullptr && e->fail.setattr != 0) error = e->fail.setattr;
    lastDosError_ = error;
    if (error != 0 || e->attrIgnored) return;
    e->attr = MergedAttributes(e->attr, attr);
}

}  // namespace kova::sim
