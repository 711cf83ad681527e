// What the limits of a run (hosted/run/limits.h) measure of the directory
// and its file system: what the directory holds as du counts it (every
// regular file, each inode with names here once, whatever takes part),
// its free inodes, the files that take part older than the age limit, and
// what erasing each file changes. Built once the directory has been read,
// from its listing; the run's erasures (or a preview's) are counted here
// by name as the core notes them, and the end is measured on the disk.
#ifndef KOVA_PLATFORM_LINUX_FILES_LIMIT_MEASURES_H
#define KOVA_PLATFORM_LINUX_FILES_LIMIT_MEASURES_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/hosted/run/limits.h"
#include "platform/linux/files/host_listing.h"
#include "platform/linux/files/host_paths.h"

namespace kova::host {

class LimitMeasures {
public:
    // listing: the current directory's, with what takes part decided;
    // mask: the run's, as its search matches names (HostFiles::MaskPattern);
    // cutoff: a file modified before it counts as older (hasCutoff false:
    // no age limit).
    LimitMeasures(std::shared_ptr<const Listing> listing, NamePattern mask, bool hasCutoff, int64_t cutoff);

    // The directory's figures; the file system's are the caller's.
    void Fill(LimitFacts& facts) const;
    // Notes that the listed file of that name went (or would go) and
    // answers what that changes; nothing for a name not listed.
    FileEffect Erase(std::string_view name);
    // The files that take part with that stamp (seconds) and have not gone,
    // and what they count.
    struct Group {
        int64_t count = 0;
        ByteCount bytes = 0;
    };
    Group Remaining(int64_t seconds) const;
    // The directory as it is on the disk now: what it holds, its free
    // inodes, and the files older than the cutoff that took part and are
    // still there (a fresh read). A figure that cannot be had is -1, and
    // failure then says what failed and its errno.
    struct Failure {
        int err = 0;                 // 0: nothing failed
        const char* what = nullptr;  // "cannot measure the file system", ...
    };
    MeasuredAfter MeasureNow(Failure& failure) const;

private:
    bool Reachable(const ListedEntry& e) const;
    struct Inode {
        int64_t namesHere = 0;
        int64_t gone = 0;
        int64_t links = 0;
        int64_t blocks = 0;
    };

    std::shared_ptr<const Listing> listing_;
    NamePattern mask_;
    bool hasCutoff_;
    int64_t cutoff_;
    std::unordered_map<ino_t, Inode> inodes_;  // the files with more than one link
    std::unordered_map<int64_t, Group> groups_;
};

}  // namespace kova::host

#endif
