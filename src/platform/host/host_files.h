// The DOS file services over real Linux directories: scans, attributes,
// open, size, close and erase, and the drive's space. A directory is read
// once for the run (a scan then costs close to nothing) and every request
// acts on the directory as it was opened, through its handle: the file
// acted on must be the file the scan listed, so each request that touches
// the disk first checks that the name still stands for the same file of the
// same size and time, and fails when it does not. The archive bit lives in
// memory; on disk only the read-only bit could ever change.
#ifndef KOVA_PLATFORM_HOST_HOST_FILES_H
#define KOVA_PLATFORM_HOST_HOST_FILES_H

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kova::host {

// What a scan reads of one name, kept small so that a scan runs through
// memory fast.
struct Listed {
    uint32_t time = 0;
    int32_t size = 0;
    uint32_t nameAt = 0;     // the name as scans show it, in Listing::names
    uint8_t nameLength = 0;
    uint8_t attr = 0;
    bool own = false;        // the running executable, shown as KOVA.EXE
    bool erased = false;
};

// What a request checks before it acts on the name.
struct ListedFile {
    std::string hostName;  // as on disk
    struct stat seen {};   // what lstat said when it was listed
};

// A directory read once, with its open handle; entries in name order.
struct Listing {
    int dirFd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<Listed> entries;
    std::vector<ListedFile> files;  // by the same index
    std::string names;
    long ownIndex = -1;  // the running program's entry, if it lies here
    std::string DosName(size_t i) const { return names.substr(entries[i].nameAt, entries[i].nameLength); }
    // The entry a scan showed under this name; -1 when there is none.
    long Find(const std::string& name) const;
    ~Listing();
};

class HostFiles {
public:
    // cwdFd: the current directory, opened by the caller and owned from
    // here on (-1 when it could not be opened). own: the running
    // executable, which scans show as KOVA.EXE.
    HostFiles(int cwdFd, dev_t ownDev, ino_t ownIno);

    // The file system of the current directory: its block as the cluster
    // (512-byte sectors, at most 32 KiB); space an unprivileged user may
    // use, and the total, each at most 7FFF8000h; {0, 0} and -1 when the
    // file system cannot be asked.
    AllocationData AllocationInfo();
    int32_t DriveFreeBytes();
    int32_t DriveTotalBytes();
    // "Z:" and the working directory with "\"; "Z:\" when it is unknown.
    Text CurrentDirectory();

    // Scans of the listing read once per directory, in name order; a
    // pattern may hold a directory part ("/" or "\", "Z:"). LastDosError:
    // 0 on a match, 18 at the end, 3 for a directory that is not there, 15
    // for another drive, 2 for an empty name.
    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry);
    void FindNextEntry(SearchEntry& entry);
    uint16_t LastDosError() const { return lastError_; }

    // The attribute byte of the run (2 when the name was not listed). A
    // write changes the bits in memory; only a change of the read-only bit
    // would reach the disk, and fails (5) when the file changed since it
    // was listed.
    uint16_t GetAttributes(const Text& name);
    void SetAttributes(const Text& name, uint16_t attr);

    // Opens for reading and writing (the running program for reading):
    // fails with 5 for a file without a write bit, a file that changed
    // since it was listed, or anything but a regular file; 2 when the name
    // was not listed; 150 and more for device errors.
    FileHandle OpenExisting(const Text& name);
    // Size of an open file, at most 2147483647; 6 for a bad handle.
    int32_t FileSizeOf(FileHandle file);
    void CloseFile(FileHandle file);
    // Unlinks the listed file through the directory's handle; fails as
    // OpenExisting does, and never for the running program's own file.
    void EraseFile(const Text& name);
    // The latest failure of open, size, close or erase; reading clears it.
    uint16_t TakeIoResult();

private:
    struct Scan {
        std::shared_ptr<Listing> listing;
        std::string pattern;
        bool everyName;  // "*.*" and the like: no need to match
        uint8_t mask;
    };
    struct Found {
        uint16_t error = kDosOk;
        std::shared_ptr<Listing> listing;
        size_t index = 0;
    };

    bool FileSystem(struct statvfs& vfs) const;
    std::shared_ptr<Listing> CurrentListing();
    std::shared_ptr<Listing> ReadListing(int dirFd);
    std::shared_ptr<Listing> ListingOfDirectory(const std::string& dosPath, std::string& leaf,
                                                uint16_t& error);
    Found Locate(const Text& name);
    uint16_t Unchanged(const Listing& listing, size_t index, struct stat& now) const;
    bool NextMatch(const Scan& scan, uint32_t& position, SearchEntry& entry);
    void Fail(uint16_t code) { ioResult_ = code; }

    int cwdFd_;
    dev_t ownDev_;
    ino_t ownIno_;
    std::shared_ptr<Listing> cwd_;
    std::vector<Scan> scans_;
    const Listing* lastListing_ = nullptr;  // where the latest scan step came from
    size_t lastIndex_ = 0;
    uint16_t lastError_ = kDosOk;
    uint16_t ioResult_ = kDosOk;
    struct OpenFile {
        int fd;
    };
    std::map<FileHandle, OpenFile> files_;
    FileHandle nextHandle_ = 5;
};

}  // namespace kova::host

#endif
