// The notice at the end of a run (see run_notice.h).
#include "platform/host/run_notice.h"

#include <cwchar>
#include <cwctype>

namespace kova::host {

constexpr uint8_t kExitNotDeleted = 10;

void RunNotice::Refused(std::string_view name, std::string_view cause) {
    refusedName_ = name;
    refusedCause_ = cause;
}

std::string RunNotice::LineFor(uint8_t code) const {
    // The cause decides whether a refusal is on record, so one recorded with an empty cause yields
    // no line.
    if (code == kExitNotDeleted && !refusedCause_.empty())
        return "kova: \"" + PrintableName(refusedName_) + "\" could not be deleted: " + refusedCause_ + "\n";
    return {};
}

std::string PrintableName(std::string_view name) {
    std::string shown;
    std::mbstate_t state{};
    size_t i = 0;
    while (i < name.size()) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, name.data() + i, name.size() - i, &state);
        // The result 0 means a NUL character; without this case i would never move past it.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
            shown += '?';  // not a character of the encoding (or a cut one)
            state = {};
            ++i;
            continue;
        }
        if (std::iswcntrl(static_cast<wint_t>(wc)))
            shown += '?';
        else
            shown.append(name.data() + i, n);
        i += n;
    }
    return shown;
}

}  // namespace kova::host
