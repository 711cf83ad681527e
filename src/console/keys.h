// Key reading for the prompts.
#ifndef KOVA_CONSOLE_KEYS_H
#define KOVA_CONSOLE_KEYS_H

#include "base/program.h"

namespace kova {

constexpr char kKeyEnter = 13;
constexpr char kKeyEsc = 27;

struct Key {
    char Code = 0;          // the character, or the scan code of an extended key
    bool Extended = false;  // a function or cursor key
};

// Waits for a key and takes it with both its codes.
Key ReadKeyExt(Program& p);

}  // namespace kova

#endif
