// The seven modes as one table of named properties, built into the program
// once at start-up: each part of the core reads the property it needs
// (p.Mode.Preview, p.Mode.Target, ...) instead of testing mode letters.
// The names are those of the mode sets where a set names the property.
#ifndef KOVA_BASE_MODE_TRAITS_H
#define KOVA_BASE_MODE_TRAITS_H

#include <cstdint>

namespace kova {

// What the mode's space target is given as.
enum class TargetKind : uint8_t {
    None,  // ? @ !   no space target
    Size,  // # %     a byte count
    File,  // $ &     the size of a file or mask
    Limits,  // (hosted) no space target of its own: the platform's limits steer the run
};

struct ModeTraits {
    char Letter;           // 0 for the row of "no mode"
    bool Valid;            // ! # $ % & ? @  accepted as the first character of parameter 1
    bool Interactive;      // ? @            refused when standard output is redirected
    bool NoPage;           // # $            no page pauses (on DOS; every mode pages where every line does)
    bool Preview;          // % &            the archive bit marks each file that would go
    TargetKind Target;     //                a space target applies unless None
    bool Auto;             // ! # $ % & ?    files are treated without asking
    bool AsksPerFile;      // @              the prompt for each file (the mode that is not Auto)
    bool Keep;             // % & ?          nothing is erased
    bool Freeing;          // # $            the total is worded as freed
    bool Repeat;           // # $ % & @      the run goes on with the next group by itself
    bool ContinuePrompt;   // ?              after each group, Enter goes on
    bool BoundMovesPast;   // ? @            a treated group stays in the search: the bound moves past it
    const char* ResultWords;  // what a processed file's line says before "deleted"
};

// The row of a mode letter; the row of "no mode" (every property off) for
// 0 and for every letter that is no mode.
const ModeTraits& TraitsOf(char letter);

}  // namespace kova

#endif
