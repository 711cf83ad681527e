// Where the file system of a directory is mounted, as the summary names it:
// the longest mount point in /proc/self/mountinfo that holds the directory's
// path and carries its device.
#ifndef KOVA_PLATFORM_HOST_FILES_MOUNT_POINT_H
#define KOVA_PLATFORM_HOST_FILES_MOUNT_POINT_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kova::host {

// The mount point among the lines of a mountinfo text (proc(5)): of the
// mounts of device dev whose mount point contains path, the longest; of
// any device when none carries dev; empty when no line fits.
std::string MountPointIn(std::string_view mountinfo, const std::string& path, dev_t dev);

// The same from the process's own /proc/self/mountinfo; empty when it
// cannot be read.
std::string MountPointOf(const std::string& path, dev_t dev);

}  // namespace kova::host

#endif
