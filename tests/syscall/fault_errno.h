// The errno values a fault plan names, by their C names ("EIO") or as
// numbers, for the fault control of kova-faulty and the sweep that drives it.
#ifndef KOVA_TESTS_SYSCALL_FAULT_ERRNO_H
#define KOVA_TESTS_SYSCALL_FAULT_ERRNO_H

#include <string>

namespace kova::host {

// The errno a name or a decimal number gives; 0 when it gives none.
int ErrnoFromName(const std::string& name);

// The C name of an errno ("ENOSPC"), or its number where it has none here.
std::string ErrnoName(int err);

}  // namespace kova::host

#endif
