// The name the program was started by (see program_name.h).
#include "platform/hosted/run/program_name.h"

#include "platform/hosted/system/system_services.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

std::string given;  // the last part of argv[0]
std::string shown;  // ... as it may be shown, once asked for
bool shownMade = false;

}  // namespace

void SetProgramName(const char* argv0) {
    given = argv0 != nullptr ? argv0 : "";
    const size_t slash = given.find_last_of('/');
    if (slash != std::string::npos) given.erase(0, slash + 1);
    shownMade = false;
}

const std::string& ProgramName() {
    if (!shownMade) {
        shown.clear();
        if (given.empty())
            shown = "kova";
        else
            ShownText(LocaleCharset()).Append(given.data(), given.size(), shown);
        shownMade = true;
    }
    return shown;
}

}  // namespace kova::host
