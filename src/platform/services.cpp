// The platform services that are pure computation and therefore the same on
// every platform: stamp packing and the DOS split of a path.
#include "platform/platform.h"

namespace kova {

FileStamp UnpackStamp(uint32_t time) {
    FileStamp s;
    const uint16_t date = static_cast<uint16_t>(time >> 16);
    const uint16_t clock = static_cast<uint16_t>(time & 0xFFFFu);
    s.Year = static_cast<YearNumber>(1980 + (date >> 9));
    s.Month = static_cast<uint16_t>((date >> 5) & 0x0F);
    s.Day = static_cast<uint16_t>(date & 0x1F);
    s.Hour = static_cast<uint16_t>(clock >> 11);
    s.Min = static_cast<uint16_t>((clock >> 5) & 0x3F);
    s.Sec = static_cast<uint16_t>((clock & 0x1F) * 2);
    return s;
}

uint32_t PackStamp(const FileStamp& s) {
    const uint32_t date = ((static_cast<uint32_t>(s.Year - 1980) & 0x7F) << 9) |
                          ((s.Month & 0x0Fu) << 5) | (s.Day & 0x1Fu);
    const uint32_t clock =
        ((s.Hour & 0x1Fu) << 11) | ((s.Min & 0x3Fu) << 5) | ((s.Sec / 2u) & 0x1Fu);
    return (date << 16) | clock;
}

PathParts SplitPath(const Text& path) {
    PathParts parts;
    TextLength start = 0;  // first byte after the directory part
    for (TextLength i = 0; i < path.len; ++i)
        if (path.data[i] == '\\' || path.data[i] == ':') start = static_cast<TextLength>(i + 1);
    parts.Directory.Append(path.data, start);
    parts.Directory.CutTo(67);
    TextLength i = start;
    for (; i < path.len && path.data[i] != '.'; ++i) parts.Name.Append(path.data[i]);
    parts.Name.CutTo(8);
    for (; i < path.len; ++i) parts.Extension.Append(path.data[i]);
    parts.Extension.CutTo(4);
    return parts;
}

}  // namespace kova
