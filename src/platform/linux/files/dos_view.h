// How a Linux file looks to the program: the pure rules that turn what
// statx(2) says into a DOS attribute byte and the byte counts the scans
// report, and the names and codes that go with them. No
// system call here, so every rule can be tested alone.
#ifndef KOVA_PLATFORM_HOST_FILES_DOS_VIEW_H
#define KOVA_PLATFORM_HOST_FILES_DOS_VIEW_H

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kova::host {

// What the directory scan learned about one name.
enum class FileKind { Regular, Directory, SymbolicLink, Other };

FileKind KindOf(mode_t mode);

// The attribute byte: directories 10h, regular files with the archive bit
// (set for the run, as DOS sets it on every new file), read-only when no
// write permission bit is set; names beginning with "." (other than "."
// and "..") hidden; everything that is neither a regular file nor a
// directory (symbolic links included) system. Any other character of a
// name is ordinary.
uint8_t DosAttributes(FileKind kind, mode_t mode, std::string_view name);

// What erasing a file gives back, as du counts it: its allocated 512-byte
// blocks, and nothing for a file that has another hard link (erasing one
// name frees no block) or is not a regular file.
int64_t ErasableBytes(FileKind kind, uint64_t blocks, uint32_t links);

// A byte count in the type the platform interface carries it in: a larger
// count stops at that type's largest value, a negative one is 0.
template <typename Count>
Count ToByteCount(unsigned long long bytes) {
    constexpr unsigned long long kLargest = static_cast<unsigned long long>(std::numeric_limits<Count>::max());
    return bytes > kLargest ? std::numeric_limits<Count>::max() : static_cast<Count>(bytes);
}
template <typename Count>
Count ToByteCount(long long bytes) {
    return bytes < 0 ? Count{0} : ToByteCount<Count>(static_cast<unsigned long long>(bytes));
}

// The cluster of a file system block: 512-byte sectors, at most 32 KiB.
AllocationData DosAllocation(unsigned long blockSize);

// The DOS code of a failed system call: 2, 3, 4, 5, or 150 and more for
// device errors (150 write-protected for a read-only file system, 162
// general failure for I/O errors and anything unforeseen).
uint16_t DosErrorOf(int err);

}  // namespace kova::host

#endif
