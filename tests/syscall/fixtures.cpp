// The sweep's fixtures (see fixtures.h).
#include "fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace kova::syscalltest {
namespace {

// timegm reads the fields as UTC, so the host's time zone doesn't shift a date. tm_year counts
// from 1900 and tm_mon from 0: Utc(2002, 2, 2) sets 102 and 1, at noon.
time_t Utc(int year, int month, int day, int hour = 12) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    return timegm(&tm);
}

void Dated(const std::string& path, time_t mtime) {
    // Access and modification time alike, in whole seconds, so two files given the same date tie
    // exactly.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot date " + path);
}

// The order matters: the umask may narrow the mode given to open, so chmod sets it afterwards, and
// the date comes last because writing would move it. A short write counts as a failure, as on a
// full tmpfs.
void File(const std::string& path, size_t size, time_t mtime, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    const std::string bytes(size, 'x');
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written || chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot fill " + path);
    Dated(path, mtime);
}

uint64_t FreeBytes(const std::string& dir) {
    struct statvfs vfs {};
    if (statvfs(dir.c_str(), &vfs) != 0) throw std::runtime_error("cannot measure " + dir);
    // f_bavail counts blocks of f_frsize bytes: 100 blocks of 4096 give 409600. The cast comes
    // first so that the product is 64 bits wide.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// The target a run makes room for: sparse, so it takes no space itself,
// and 6000 bytes more than the file system has free; older than every file
// that may go, so that a run that forgot it would erase it first.
void RoomTarget(const std::string& path, uint64_t freeBytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(freeBytes + 6000)) != 0)
        throw std::runtime_error("cannot make " + path);
    close(fd);
    // Only now, since ftruncate sets the modification time itself.
    Dated(path, Utc(2000, 1, 1));
}

}  // namespace

// Built once, on the first call, and kept to the end of the program, so references and pointers
// into it stay valid. The rows are filled by position in the order of Fixture's fields: in the row
// ending in 13, true the status is 13 and locked is true, and a field added in between would shift
// them.
const std::vector<Fixture>& Fixtures() {
    static const std::vector<Fixture> fixtures = {
        {"list to a pipe", {"?"}, ReportTo::Pipe},
        {"erase the oldest group", {"!"}, ReportTo::File},
        {"erase the oldest group of a mask", {"!", "+*.log"}, ReportTo::File},
        {"erase the oldest group older than a day", {"--min-age=1d", "!"}, ReportTo::File},
        {"free bytes, report to a pipe", {"#FREE+17000"}, ReportTo::Pipe},
        {"preview of freeing bytes", {"%FREE+17000"}, ReportTo::File},
        {"make room for a file", {"$big.iso"}, ReportTo::File},
        {"make room for a file in another directory", {"$sub/room.iso"}, ReportTo::File},
        {"free bytes as JSON", {"--json", "-C", ".", "#FREE+17000"}, ReportTo::File, true},
        {"a size cap, inodes and a brake", {"--max-size=30K", "--free-inodes=1", "--max-delete=9"}, ReportTo::File},
        {"erase the oldest group on a terminal", {"!"}, ReportTo::Terminal},
        {"free bytes on a terminal", {"#FREE+17000"}, ReportTo::Terminal},
        {"every group on a terminal, Enter after each", {"?"}, ReportTo::Terminal, false, "\r"},
        {"a mask without its +, refused", {"!", "*.log"}, ReportTo::File, false, "", 7},
        {"a directory another run holds", {"!"}, ReportTo::File, false, "", 13, true},
        {"free bytes in the whole tree, the emptied directory removed", {"-r", "#FREE+17000"}, ReportTo::File},
    };
    return fixtures;
}

// The name must match exactly; an unknown one gives nullptr, which the caller has to check.
const Fixture* FixtureNamed(const std::string& name) {
    for (const Fixture& f : Fixtures())
        if (f.name == name) return &f;
    return nullptr;
}

void MakeFiles(const std::string& dir) {
    File(dir + "/ro.txt", 100, Utc(1999, 1, 1), 0444);
    File(dir + "/.hidden", 10, Utc(1998, 1, 1));
    File(dir + "/old.txt", 3000, Utc(2001, 1, 1));
    File(dir + "/b.log", 5000, Utc(2002, 2, 2));
    File(dir + "/c.log", 100, Utc(2002, 2, 2));
    File(dir + "/pair1", 100, Utc(2003, 3, 3));
    // Both names share one inode, so pair2 has pair1's date and content without being dated
    // itself.
    if (link((dir + "/pair1").c_str(), (dir + "/pair2").c_str()) != 0) throw std::runtime_error("cannot link");
    File(dir + "/new.bin", 9000, Utc(2005, 5, 5));
    if (mkdir((dir + "/sub").c_str(), 0755) != 0) throw std::runtime_error("cannot make sub");
    File(dir + "/sub/inner.txt", 10, Utc(2000, 1, 1));
    // Measured after the small files have taken their space, and once for both targets: with
    // 400000 bytes free, each becomes 406000 long.
    const uint64_t freeBytes = FreeBytes(dir);
    RoomTarget(dir + "/big.iso", freeBytes);
    RoomTarget(dir + "/sub/room.iso", freeBytes);
}

std::set<std::string> UntouchableIn(const Fixture& f) {
    bool tree = false;
    // Only an argument that is exactly "-r" marks a recursive run.
    for (const std::string& a : f.args) tree = tree || a == "-r";
    // A run in the whole tree may erase the subdirectory's files, and then
    // the subdirectory.
    if (tree) return {"ro.txt", ".hidden"};
    std::set<std::string> names = {"ro.txt", ".hidden", "sub", "sub/inner.txt", "sub/room.iso"};
    // In other runs big.iso may go like any old file; sub/room.iso is in the set already, so its
    // "$" run needs no case here.
    for (const std::string& a : f.args)
        if (a == "$big.iso") names.insert("big.iso");
    return names;
}

// Call this after MakeFiles, because the free space is measured now. It changes a copy, so the
// fixture keeps its "FREE+N" for the next run.
std::vector<std::string> ArgumentsIn(const Fixture& f, const std::string& dir) {
    std::vector<std::string> args = f.args;
    for (std::string& a : args) {
        const size_t at = a.find("FREE+");
        if (at == std::string::npos) continue;
        const uint64_t more = std::stoull(a.substr(at + 5));
        // What stands before "FREE+" is kept and what follows the number is dropped: with 400000
        // bytes free, "#FREE+17000" becomes "#417000".
        a = a.substr(0, at) + std::to_string(FreeBytes(dir) + more);
    }
    return args;
}

std::set<std::string> NamesUnder(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    // Errors don't throw: a directory that can't be opened gives an empty set, and a failed step
    // ends the walk with the names found so far. Directories are listed too, so a removed "sub"
    // shows as a missing name.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        names.insert(std::filesystem::relative(it->path(), dir, ec).string());
    return names;
}

}  // namespace kova::syscalltest
