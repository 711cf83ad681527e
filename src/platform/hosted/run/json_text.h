// Names and paths as JSON strings that give back their exact bytes. A
// Linux name is bytes, not text: where they are valid UTF-8 they are
// written as they are, and each byte that is not is written as the code
// point U+DC80 plus its value less 80h (U+DCE9 for E9h), as a lone
// surrogate escape — the form os.fsdecode gives in Python, so that
// os.fsencode returns the name. Control characters are escaped as JSON
// requires, and DEL and the C1 controls too, so that a report on a
// terminal cannot act on it.
#ifndef KOVA_PLATFORM_HOST_RUN_JSON_TEXT_H
#define KOVA_PLATFORM_HOST_RUN_JSON_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::host {

// Appends the bytes as one JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace kova::host

#endif
