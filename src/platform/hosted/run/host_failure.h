// The way out for a failure of the Linux system itself that the program's
// own codes have no word for (the report cannot be written): one line on
// standard error naming the cause, the terminal restored, exit status 13.
// Messages begin with the program's name (program_name.h).
#ifndef KOVA_PLATFORM_HOST_RUN_HOST_FAILURE_H
#define KOVA_PLATFORM_HOST_RUN_HOST_FAILURE_H

namespace kova::host {

constexpr int kHostFailureCode = 13;

// Writes "<name>: <what>: <strerror(err)>" and a line end to standard error
// (a failure to do so is ignored), restores the terminal and ends the
// process with 13. Nothing else is written first.
[[noreturn]] void EndWithHostFailure(const char* what, int err);

}  // namespace kova::host

#endif
