// The one interface between the portable core and the machine it runs on:
// the DOS file, drive, process and device services and the console
// services. The core holds a Platform& handed to it at start and reaches the
// world through nothing else. The implementations live in sim/, dos/ and
// linux/ (over the portable hosted/), and the build picks one.
//
// Error reporting follows DOS. The find services leave their code in
// LastDosError (0 on success). Open, size, close and erase leave a
// failure code that TakeIoResult hands over and clears; a success does not
// clear an earlier failure. Device errors fail a request with 150 plus the
// critical-error number; nothing ever prompts the user.
#ifndef KOVA_PLATFORM_PLATFORM_H
#define KOVA_PLATFORM_PLATFORM_H

#include <cstdint>
#include <type_traits>

#include "platform/config.h"
#include "platform/text.h"

namespace kova {

// DOS attribute bits.
enum AttrBits : uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

// Search attribute masks the program uses.
constexpr uint8_t kMaskOrdinaryFiles = 0x21;  // neither hidden, system nor directory
constexpr uint8_t kMaskEveryEntry = 0x3F;

// DOS error codes the platforms report.
enum DosError : uint16_t {
    kDosOk = 0,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosInvalidDrive = 15,
    kDosNoMoreFiles = 18,
    kDosCriticalBase = 150,  // + critical-error number for device errors
};

// Where a scan stands between FindFirstEntry and FindNextEntry. Its content
// belongs to the platform (a DOS disk transfer area, a scan number); the core
// only keeps it with the entry.
struct ScanState {
    alignas(4) uint8_t bytes[64];
};

// One directory entry as a search returns it.
struct SearchEntry {
    uint8_t Attr = 0;
    StampValue Time = 0;  // packed stamp, date in the high word (a hosted build: seconds)
    ByteCount Size = 0;
    Text Name;          // no path; a host may hand over long names
    ScanState Scan = {};
};

// An unpacked stamp: Year with 1980 added, Sec doubled (on a hosted build,
// the fields of a local time, whatever the year).
struct FileStamp {
    YearNumber Year = 0;
    uint16_t Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};

// An open file. kNoFile after a failed open.
using FileHandle = uint16_t;
constexpr FileHandle kNoFile = 0xFFFF;

constexpr uint16_t kStdOut = 1;

// Geometry of the default drive as DOS reports it.
struct AllocationData {
    uint8_t SectorsPerCluster = 0;
    uint16_t BytesPerSector = 0;
};

class Platform {
public:
    // ---- DOS services --------------------------------------------------

    // Sectors per cluster and bytes per sector of the default drive.
    virtual AllocationData AllocationInfo() = 0;
    // Free / total space of the default drive in bytes; -1 for an invalid
    // drive. DOS reports clusters times bytes per cluster (that product kept
    // to 16 bits), stopping at the largest ByteCount.
    virtual ByteCount DriveFreeBytes() = 0;
    virtual ByteCount DriveTotalBytes() = 0;
    // Upper-case drive letter, ":\", then the path of the current directory
    // without a closing backslash; the root, or a failed request, gives the
    // three characters alone.
    virtual Text CurrentDirectory() = 0;

    // Starts a scan of pattern and fills entry with the first match. The
    // pattern is the platform's: 8.3 wildcards, optionally with drive and
    // directory, on DOS and the simulated PC; a shell pattern, optionally
    // behind a Linux directory path, on Linux. An entry matches when each of
    // its hidden, system, directory and volume bits is also in mask.
    // LastDosError is 0 on a match, else DOS's code (2, 3, 15, 18 ...).
    virtual void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) = 0;
    // Next match in directory order, continuing from the scan state in
    // entry; 18 at the end. Erasing or re-marking the entry just returned
    // does not disturb the scan.
    virtual void FindNextEntry(SearchEntry& entry) = 0;
    // Code of the latest find request; 0 for success.
    virtual uint16_t LastDosError() = 0;

    // Opens for reading and writing, which is the access test before a file
    // is erased or marked: a read-only file fails with 5. A platform may
    // answer the same question without opening the file for writing (Linux
    // asks whether an unlink would succeed, and opens nothing), as long as
    // FileSizeOf and CloseFile work on the handle. On failure returns
    // kNoFile and leaves the code for TakeIoResult.
    virtual FileHandle OpenExisting(const Text& name) = 0;
    // Size in bytes of an open file; on failure 0 and a code for
    // TakeIoResult.
    virtual ByteCount FileSizeOf(FileHandle file) = 0;
    // Releases the handle; a failure leaves a code for TakeIoResult.
    virtual void CloseFile(FileHandle file) = 0;
    // Removes the named file; a failure leaves a code for TakeIoResult.
    virtual void EraseFile(const Text& name) = 0;
    // An erase and the words that report it are one step for a user break:
    // called with those words (the rest of the file's line, without its
    // line end) right before EraseFile, and with nullptr once they are
    // written or the erase has failed. A break noticed in between is taken
    // at the second call; one that must end the process at once (a signal
    // on Linux) writes the words first, when the erase has been done.
    virtual void HoldBreaks(const Text* words) = 0;
    // The code of the latest failed open, size, close or erase (0 if none
    // since the last call); reading it resets it to 0.
    virtual uint16_t TakeIoResult() = 0;

    // DOS device-information word of a handle: 80h set for a character
    // device, then 02h for the console output. A failed request answers 0
    // (a disk file), so the output then counts as redirected.
    virtual uint16_t DeviceInfo(uint16_t handle) = 0;
    // Hands the bytes to the handle in one request. Whether they were all
    // taken is not reported. May end the process with 255 on a user break
    // when the handle is the console.
    virtual void WriteHandle(uint16_t handle, const char* bytes, uint16_t count) = 0;

    // The program's full path, empty where it cannot be known.
    virtual Text ProgramPath() = 0;
    // Number of parameters, and parameter n (1-based); a missing one is
    // empty. Each parameter is cut at the text capacity.
    virtual uint8_t ParameterCount() = 0;
    virtual Text ParameterText(uint8_t n) = 0;

    // Ends the process with the code. Never returns.
    [[noreturn]] virtual void ExitWithCode(uint8_t code) = 0;

    // ---- Console services (positions 1-based) ---------------------------

    // Readies the screen: a graphics mode is replaced by 80 x 25 text.
    virtual void ConsoleInit() = 0;
    // Where the next character goes, also after text WriteHandle sent to
    // the console.
    virtual uint8_t CursorColumn() = 0;
    virtual uint8_t CursorRow() = 0;
    // Later output through either channel starts there.
    virtual void MoveCursor(uint8_t column, uint8_t row) = 0;
    // Blanks from the cursor to the end of its row; the cursor stays.
    virtual void ClearToLineEnd() = 0;
    // Blanks the screen; the cursor goes to column 1, row 1.
    virtual void ClearScreen() = 0;
    // True while a key waits; the key is not taken. Never waits for a key
    // to come (a terminal may wait out the short timeout that tells an Esc
    // key from the start of a sequence), so a loop of calls is a busy
    // wait: wait in ReadKeyCode. A user break noticed here ends the
    // process with 255.
    virtual bool KeyAvailable() = 0;
    // Waits for and takes one code: an extended key gives 0, then its scan
    // code on the next call. The one call that waits for a key; a platform
    // that can sleeps here until one comes. A user break ends the process
    // with 255.
    virtual uint8_t ReadKeyCode() = 0;
    // Drops every key code that waits now, without waiting for one: the
    // next key read waits for a key pressed from now on. A user break
    // noticed here ends the process with 255.
    virtual void DiscardKeys() = 0;
    // Text straight to the screen at the cursor, also when standard output
    // is redirected: wraps at the right edge, CR to column 1, LF down with
    // scrolling at the bottom. The line form adds CR LF. A user break
    // noticed here ends the process with 255.
    virtual void ConsoleWrite(const Text& text) = 0;
    virtual void ConsoleWriteLine(const Text& text) = 0;

protected:
    ~Platform() = default;
};

// The name the program must run under on DOS, and the file the scans leave
// alone where the build reserves it (kReservedName; a hosted build reserves
// none).
constexpr const char* kOwnFileName = "KOVA.EXE";

// ExitWithCode for callers that must not return: the compiler cannot see
// through the virtual call that it never comes back.
[[noreturn]] inline void EndProcess(Platform& os, uint8_t code) {
    os.ExitWithCode(code);
    __builtin_unreachable();
}

// ---- Pure services, the same on every platform (platform/services.cpp) ----

// Unpacks a DOS stamp (date in the high word, time in the low word).
FileStamp UnpackStamp(uint32_t time);
// Packs the six fields; each is masked to the width of its bit field.
uint32_t PackStamp(const FileStamp& stamp);

// A path split the DOS way: directory through the last "\" or ":" (at most
// 67 bytes), name to the next "." (at most 8), extension with its "." (at
// most 4).
struct PathParts {
    Text Directory;
    Text Name;
    Text Extension;
};
PathParts SplitPath(const Text& path);

// "a" to "z" become "A" to "Z"; every other code is unchanged.
constexpr char UpperCaseChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace kova

#endif
