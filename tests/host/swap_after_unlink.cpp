// Preloaded into a run of kova by the tree test: right after the run's
// first unlink, the directory KOVA_SWAP_DIR is moved aside (its name with
// ".old") and a symbolic link to KOVA_SWAP_TO takes its name, and the file
// KOVA_ADD_FILE is made, as another process could do while a run works in
// a tree.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int unlinkat(int dirFd, const char* path, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    static bool swapped = false;
    static bool added = false;
    const auto real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = real(dirFd, path, flags);
    const char* from = getenv("KOVA_SWAP_DIR");
    const char* to = getenv("KOVA_SWAP_TO");
    if (!swapped && from != nullptr && to != nullptr) {
        swapped = true;
        char aside[4096];
        snprintf(aside, sizeof aside, "%s.old", from);
        if (rename(from, aside) == 0 && symlink(to, from) != 0) rename(aside, from);
    }
    if (const char* add = getenv("KOVA_ADD_FILE"); add != nullptr && !added) {
        added = true;
        FILE* f = fopen(add, "w");
        if (f != nullptr) fclose(f);
    }
    return result;
}
