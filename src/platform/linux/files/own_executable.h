// The running program's own file, known by what it is (its device and
// inode) rather than by any name, so that a copy of any name, a link, or a
// file that happens to be named like the program is each what it is.
#ifndef KOVA_PLATFORM_HOST_FILES_OWN_EXECUTABLE_H
#define KOVA_PLATFORM_HOST_FILES_OWN_EXECUTABLE_H

#include <sys/types.h>

#include <string>

namespace kova::host {

struct OwnExecutable {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Found from /proc/self/exe; where that is missing, or names the dynamic
// loader (the program was started as "ld.so ./kova"), from the path the
// kernel was asked to run (AT_EXECFN), or else argv[0], each taken from
// the directory the program started in (looked up in PATH when it holds no
// "/"). Call before the working directory changes. Unknown when none of
// them leads to a file: then no file is taken for the program's own.
OwnExecutable FindOwnExecutable(const char* argv0);

// The same from given facts, for the tests: exeLink is what /proc/self/exe
// stands for ("" where it cannot be read), interpreter the program's
// dynamic loader ("" for a static program), execFn what AT_EXECFN holds.
OwnExecutable OwnExecutableFrom(const std::string& exeLink, const std::string& interpreter,
                                const std::string& execFn, const char* argv0, const std::string& path);

}  // namespace kova::host

#endif
