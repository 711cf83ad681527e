// The simulated PC as plain data: a drive with its directories and entries,
// the screen, the keyboard and what handle 1 is. Tests and kova-sim set it
// up field by field, run the program over it and read it back afterwards.
// Faults are fields of the entry they belong to.
#ifndef KOVA_PLATFORM_SIM_SIM_DRIVE_H
#define KOVA_PLATFORM_SIM_SIM_DRIVE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kova::sim {

// Requests on one entry that fail, each with the DOS code it fails with
// (0: does not fail). The simulated PC takes no attribute request, since
// the program makes none: getattr and setattr (and attrIgnored below)
// describe a drive whose attributes could not be read or written, which a
// scenario may still state and the tests read.
struct EntryFaults {
    uint16_t open = 0, close = 0, size = 0, erase = 0, getattr = 0, setattr = 0;
};

struct Entry {
    std::string name;     // 8.3 form, as the search returns it
    int32_t size = 0;
    uint32_t time = 0;    // packed stamp
    uint8_t attr = 0x20;
    EntryFaults fail;
    bool attrIgnored = false;  // a set-attribute request would succeed and change nothing
    uint64_t serial = 0;       // identity for scans; given by the PC
};

struct Directory {
    std::string path;  // "\" for the root, else "\A\B"
    std::vector<Entry> entries;  // in directory order
};

struct Drive {
    char letter = 'C';
    std::string cwd = "\\";
    uint32_t sectorsPerCluster = 4;
    uint32_t bytesPerSector = 512;
    uint32_t totalClusters = 10000;
    uint32_t freeClusters = 5000;
    bool invalid = false;     // free and total space requests answer -1
    bool cwdFails = false;    // the current-directory request fails
    std::vector<Directory> dirs;
};

enum class StdoutKind { Console, File, Pipe, Nul, Printer };

struct Key {
    enum class Kind { Code, Extended, Break };
    Kind kind = Kind::Code;
    uint8_t value = 0;  // the code, or the scan code of an extended key
};

struct Machine {
    Drive drive;
    std::string tail;     // the command tail as DOS hands it over
    std::string program;  // the program's full path; "" before DOS 3
    StdoutKind stdoutKind = StdoutKind::Console;
    int rows = 25;
    int cursorColumn = 1, cursorRow = 1;
    std::vector<Key> typeahead;  // in the buffer at start
    std::vector<Key> keys;       // pressed later, one per wait
};

// Case-insensitive comparison of names and paths, as DOS does.
bool SameName(const std::string& a, const std::string& b);

}  // namespace kova::sim

#endif
