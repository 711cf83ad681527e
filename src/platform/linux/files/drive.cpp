// The drive of the file services: the current directory's file system
// (its block, its free and total space), the directory's path and where
// its file system is mounted, the program's own file in it, and the
// summary's figures of the directory.
#include "platform/linux/files/host_files.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/dos_rules.h"
#include "platform/linux/files/dos_view.h"
#include "platform/linux/files/mount_point.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {

// The file system of the current directory; asked by name when the
// directory could not be opened (no read permission), which stat allows.
bool HostFiles::FileSystem(struct statvfs& vfs) const {
    if ((cwdFd_ >= 0 ? kernel.fstatvfs(cwdFd_, &vfs) : kernel.statvfs(".", &vfs)) == 0) return true;
    driveFailure_ = errno;
    return false;
}

AllocationData HostFiles::AllocationInfo() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return {};
    return DosAllocation(vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
}

ByteCount HostFiles::DriveFreeBytes() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return -1;
    return ToByteCount<ByteCount>(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize);
}

ByteCount HostFiles::DriveTotalBytes() {
    struct statvfs vfs {};
    if (!FileSystem(vfs)) return -1;
    return ToByteCount<ByteCount>(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize);
}

// A directory that has no path any more shows what the kernel says.
std::string HostFiles::DirectoryPath() const {
    const std::string path = CurrentDirectoryPath();
    if (path.empty()) return std::string("(") + std::strerror(errno) + ")";
    return path;
}

Text HostFiles::CurrentDirectory() {
    const std::string path = DirectoryPath();
    return Text(path.data(), path.size());
}

Text HostFiles::FileSystemName() {
    const std::shared_ptr<Listing> cwd = CurrentListing();
    const std::string mount = MountPointOf(DirectoryPath(), cwd->directory.dev);
    return Text(mount.data(), mount.size());
}

ByteCount HostFiles::OwnFile(Text& name) {
    const std::shared_ptr<Listing> cwd = CurrentListing();
    if (cwd->failure != 0 || cwd->ownIndex < 0) return 0;
    const ListedEntry& e = cwd->entries[static_cast<size_t>(cwd->ownIndex)];
    name.Clear();
    const std::string path = cwd->PathOf(e);
    name.Append(path.data(), path.size());
    return ToByteCount<ByteCount>(static_cast<long long>(e.Erasable()));
}

namespace {

ByteCount Rounded(int64_t bytes, uint16_t cluster) {
    const int64_t c = cluster == 0 ? 1 : cluster;
    const int64_t whole = bytes / c + (bytes % c != 0 ? 1 : 0);
    return ToByteCount<ByteCount>(static_cast<long long>(whole * c));
}

}  // namespace

ListingFigures HostFiles::Figures(uint16_t cluster) {
    ListingFigures figures;
    const std::shared_ptr<Listing> cwd = CurrentListing();
    if (cwd->failure != 0) return figures;
    std::set<std::pair<dev_t, ino_t>> counted;  // the inodes of several links, once each
    for (const LinkedName& n : cwd->linked)
        if (counted.emplace(n.id.dev, n.id.ino).second)
            figures.uses += Rounded(static_cast<int64_t>(n.id.blocks) * 512, cluster);
    for (const ListedEntry& e : cwd->entries) {
        if (!e.IsRegular()) continue;
        if (!e.linked) figures.uses += Rounded(static_cast<int64_t>(e.blocks) * 512, cluster);
        if (e.takesPart && eraseDenied_ == 0) figures.erasable += Rounded(cwd->Counted(e), cluster);
    }
    return figures;
}

void HostFiles::Inodes(int64_t& total, int64_t& free) const {
    struct statvfs vfs {};
    total = free = 0;
    if (!FileSystem(vfs)) return;
    total = static_cast<int64_t>(vfs.f_files);
    free = static_cast<int64_t>(vfs.f_ffree);
}

// Asked as it stands first: ext4 and tmpfs count an erased file's space as
// free at once, and a syncfs waits for every dirty page of the file
// system, other programs' writes and a fresh copy's included (0.1 to 1.5 s
// after 50,000 erases on ext4). Only where that answer falls short is it
// asked again after syncfs: some file systems (btrfs) show the space of an
// erased file only once the transaction that erased it is written. Where
// the run erased files that shared blocks, the space comes back later
// still on some (XFS frees an erased file's extents in the background):
// the figure is asked again, a moment apart, until it stops growing or
// reaches what is wanted.
ByteCount HostFiles::MeasuredFreeBytes(ByteCount wanted) {
    ByteCount free = DriveFreeBytes();
    if (free < 0 || free >= wanted) return free;
    if (cwdFd_ >= 0) kernel.syncfs(cwdFd_);
    free = DriveFreeBytes();
    constexpr int kMostWaits = 20, kWaitMs = 10;
    for (int i = 0; sharedErased_ && free >= 0 && free < wanted && i < kMostWaits; ++i) {
        kernel.poll(nullptr, 0, kWaitMs);
        if (cwdFd_ >= 0) kernel.syncfs(cwdFd_);
        const ByteCount again = DriveFreeBytes();
        if (again <= free) break;
        free = again;
    }
    return free;
}

}  // namespace kova::host
