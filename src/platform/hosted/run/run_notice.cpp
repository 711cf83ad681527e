// The notice at the end of a run (see run_notice.h).
#include "platform/hosted/run/run_notice.h"

#include "base/finish.h"
#include "platform/hosted/run/program_name.h"
#include "platform/hosted/system/system_services.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {

std::string NoticeLine(const Refusal& refusal, uint8_t code) {
    // Both conditions must hold: a recorded cause gives no line when the run ends with another
    // code. The name passes through PrintableName, while the cause goes in as it is.
    if (code == kFinishNotDeleted && !refusal.cause.empty())
        return ProgramName() + ": \"" + PrintableName(refusal.name) + "\" could not be deleted: " + refusal.cause +
               "\n";
    return {};
}

void WriteNotice(const Refusal& refusal, uint8_t code, int fd) {
    const std::string line = NoticeLine(refusal, code);
    // An empty line asks for a write of zero bytes. The result is dropped, so the caller does not
    // learn of a failed write.
    WriteFully(fd, line.data(), line.size());
}

}  // namespace kova::host
