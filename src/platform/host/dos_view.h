// How a Linux file looks to the program: the pure rules that turn what
// stat(2) and the user.DOSATTRIB attribute say into a DOS attribute byte, a
// packed stamp and a 32-bit size, and the names and codes that go with
// them. No system call here, so every rule can be tested alone.
#ifndef KOVA_PLATFORM_HOST_DOS_VIEW_H
#define KOVA_PLATFORM_HOST_DOS_VIEW_H

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kova::host {

// What the directory scan learned about one name.
enum class FileKind { Regular, Directory, Other };

struct HostFacts {
    FileKind kind = FileKind::Other;
    mode_t mode = 0;
    std::string_view name;
    std::optional<uint8_t> dosAttrib;  // parsed user.DOSATTRIB, when present
};

// The attribute byte: directories 10h, regular files with the archive bit
// (set for the run, as DOS sets it on every new file), read-only when no
// write permission bit is set; names beginning with "." hidden; hidden and
// system bits of user.DOSATTRIB honoured; everything that is neither a
// regular file nor a directory (symbolic links included), and every name
// the program could not address (holding "\", ":" or a control
// character), system.
uint8_t DosAttributes(const HostFacts& facts);

// The name holds nothing that a DOS name could not: no "\", ":" or control
// character.
bool AddressableName(std::string_view name);

// The text form "0x.." that Wine, Samba and DOS emulators write (Samba 4
// follows it with a NUL and a binary blob); nothing when it is not that.
std::optional<uint8_t> ParseDosAttrib(const char* value, size_t length);

// The modification time in local time as a packed DOS stamp, rounded down
// to two seconds; before 1980 it is 1980-01-01 00:00:00, after 2107 it is
// 2107-12-31 23:59:58.
uint32_t DosStamp(time_t mtime);

// A size as a 32-bit count: larger files count as 2147483647.
int32_t DosSize(off_t size);

// Free or total space as DOS reports a large drive: at most 7FFF8000h.
int32_t DosSpace(unsigned long long bytes);
constexpr int32_t kLargestSpace = 0x7FFF8000;

// The cluster of a file system block: 512-byte sectors, at most 32 KiB.
AllocationData DosAllocation(unsigned long blockSize);

// The DOS code of a failed system call: 2, 3, 4, 5, or 150 and more for
// device errors (150 write-protected for a read-only file system, 162
// general failure for I/O errors and anything unforeseen).
uint16_t DosErrorOf(int err);

// The name a program was started under, the DOS way: the last part of
// argv[0] in upper case, ".EXE" added when it has no extension, behind the
// DOS form of the directory it was run from. Empty for an empty argv[0].
std::string DosProgramPath(const std::string& argv0, const std::string& directory);

// A host path ("/a/b") as a DOS path on drive Z: ("Z:\a\b"); the root is
// "Z:\".
std::string DosDirectoryText(const std::string& hostPath);

}  // namespace kova::host

#endif
