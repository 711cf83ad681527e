// Telling a character set by its name (see charset.h).
#include "platform/hosted/terminal/charset.h"

#include <algorithm>
#include <cctype>

namespace kova::host {

bool IsUtf8Charset(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name == "UTF8";
}

}  // namespace kova::host
