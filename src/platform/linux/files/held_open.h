// Which of the files a run erased other processes still hold open: their
// blocks come back only once the last of them closes the file, so a run
// that finds less free space than it counted (exit status 14) names them.
// Found through /proc/PID/fd, where each open file's link reads as its
// path, with " (deleted)" after it once its last name is gone; processes
// whose descriptors this user may not read are not seen.
#ifndef KOVA_PLATFORM_HOST_FILES_HELD_OPEN_H
#define KOVA_PLATFORM_HOST_FILES_HELD_OPEN_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kova::host {

struct HeldOpen {
    std::string name;  // as it was in the directory
    pid_t pid = 0;     // a process that holds it open
};

// Up to most of the names (of files erased from directory, an absolute
// path) that some process still holds open, each once, in the order
// /proc gives them; fewer, or none, where /proc cannot be read.
std::vector<HeldOpen> FilesHeldOpen(const std::string& directory, const std::vector<std::string>& names,
                                    size_t most);

// The end of a link under /proc/PID/fd that names a file erased from
// directory: the name, or empty when the link names no such file.
std::string ErasedNameOfLink(const std::string& link, const std::string& directory);

}  // namespace kova::host

#endif
