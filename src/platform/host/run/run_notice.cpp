// The notice at the end of a run (see run_notice.h).
#include "platform/host/run/run_notice.h"

#include <langinfo.h>

#include "base/finish.h"
#include "platform/host/run/program_name.h"
#include "platform/host/terminal/shown_text.h"

namespace kova::host {

void RunNotice::Refused(std::string_view name, std::string_view cause) {
    refusedName_ = name;
    refusedCause_ = cause;
}

std::string RunNotice::LineFor(uint8_t code) const {
    if (code == kFinishNotDeleted && !refusedCause_.empty())
        return ProgramName() + ": \"" + PrintableName(refusedName_) + "\" could not be deleted: " + refusedCause_ +
               "\n";
    return {};
}

std::string PrintableName(std::string_view name) {
    const ShownText shown(nl_langinfo(CODESET));
    std::string out;
    shown.Append(name.data(), name.size(), out);
    return out;
}

}  // namespace kova::host
