// kova erases files with the rights of whoever runs it, and never more: a
// copy made set-user-ID or set-group-ID, or given file capabilities, would
// let any user who may start it erase the files of its owner. The kernel
// marks such a process for secure execution (AT_SECURE in its auxiliary
// vector); kova then refuses to run at all.
#ifndef KOVA_PLATFORM_HOST_RUN_SECURE_EXECUTION_H
#define KOVA_PLATFORM_HOST_RUN_SECURE_EXECUTION_H

namespace kova::host {

// True when the kernel marks the process for secure execution. Where the
// mark cannot be read, a real and an effective user or group that differ
// (/proc/self/status) answer for it.
bool SecureExecution();

// With the mark: one line on standard error and exit status 13, before
// anything else is read or done. Call once the program's name is known.
void RefuseSecureExecution();

}  // namespace kova::host

#endif
