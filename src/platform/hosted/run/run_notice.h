// The one line on standard error that tells why a file could not be
// deleted, where the final report (exit code 10) only names it. The file
// services record the latest refusal (files/refusal.h); the process writes
// it at exit.
#ifndef KOVA_PLATFORM_HOST_RUN_RUN_NOTICE_H
#define KOVA_PLATFORM_HOST_RUN_RUN_NOTICE_H

#include <cstdint>
#include <string>

#include "platform/hosted/files/refusal.h"

namespace kova::host {

// The line for an exit with this code, with its newline; empty when the
// refusal does not explain it (no cause, or another code than 10).
std::string NoticeLine(const Refusal& refusal, uint8_t code);

// Writes that line to fd, all of it unless the write fails.
void WriteNotice(const Refusal& refusal, uint8_t code, int fd);

}  // namespace kova::host

#endif
