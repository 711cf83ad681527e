// What both ways of walking the groups share: the engine's state over the
// program, and everything a file and a group go through once found — the
// listing line, the "@" prompt, the access test, erase or mark, the result
// words, the target test, the count limit, the rules after a group and the
// two ways a run ends. The passes (passes.h) and the indexed walk
// (indexed.h) only find the groups and their files.
#ifndef KOVA_ENGINE_ENGINE_H
#define KOVA_ENGINE_ENGINE_H

#include <cstdint>

#include "base/program.h"
#include "disk/preview_marks.h"
#include "engine/engine_state.h"

namespace kova {

struct Engine {
    Program& p;
    EngineState s;
    // The marks of a preview where the walk keeps no list of its own (the
    // passes); nullptr where the list notes what has left.
    PreviewMarks* marks = nullptr;
};

// The reserved name ("KOVA.EXE" on DOS), every entry that is no ordinary
// file (whatever the search returned), and in the preview modes every
// marked entry, are passed over as if absent. position: the entry's place
// in the search of FileMask, a number that grows along the search (the
// count of entries before it, or where the walk asks the platform for its
// entries by their places, the platform's place).
bool PassedOver(const Engine& en, const SearchEntry& e, uint32_t position);

// A new group begins: the stamp its files carry, and the fields the listing
// shows of it.
void BeginGroup(Engine& en, StampValue time);

// Lists a file of the group, asks in "@", and erases, marks or only counts
// it by mode; the first of a group in the first cycle gets the run's one
// empty line before it. Answers what became of the file: where the mode
// would erase or mark it (or ask for it), a hosted platform may keep it
// out first (hosted_platform.h: KeptOutNow), and it is then not listed.
enum class Treated : uint8_t {
    Processed,  // erased, marked or listed as the mode does
    Kept,       // "@": the user kept it
    KeptOut,    // kept out at its turn (a hosted platform's word): not listed, gone from every search
};
Treated TreatFile(Engine& en, const SearchEntry& e, uint32_t position, bool firstOfGroup);

// After every entry that was not passed over: the run ends once the space
// target is met, inside a group if need be, or once the count has reached
// its largest value.
void AfterEntry(Engine& en);

// The rules after a whole group: "!" ends, "?" asks whether to go on, and
// in "?" and "@" the bound moves past the group, which stays in the search.
void AfterGroup(Engine& en);

// The end that turns a count of 0 into code 1 ("No file deleted"): after
// "!", a met target, or "?" declined.
[[noreturn]] void EndRunOrNothingDeleted(Engine& en);
// The end that keeps code 0 whatever the count: no group left, Esc at the
// "@" prompt, "q" at a page pause, or the count at its limit.
[[noreturn]] void EndRunWithCount(Engine& en);
// No group is left. Where the build checks targets (kTargetsChecked), a
// space target not met by then ends the run as not reached; otherwise this
// is EndRunWithCount.
[[noreturn]] void EndRunNoGroupLeft(Engine& en);

}  // namespace kova

#endif
