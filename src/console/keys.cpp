// Key reading for the prompts (see keys.h).
#include "console/keys.h"

namespace kova {

Key ReadKeyExt(Program& p) {
    Key key;
    key.Code = static_cast<char>(p.os.ReadKeyCode());
    if (key.Code == 0) {
        key.Extended = true;
        key.Code = static_cast<char>(p.os.ReadKeyCode());
    }
    return key;
}

}  // namespace kova
