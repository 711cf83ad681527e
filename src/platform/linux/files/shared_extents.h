// Blocks that files share: on file systems that can share them between
// files (btrfs, XFS with reflinks, bcachefs, OCFS2: a `cp --reflink`, a
// snapshot, deduplication), erasing a file frees only the blocks no other
// file holds. The kernel tells a file's shared extents through FIEMAP
// (FIEMAP_EXTENT_SHARED); a run counts them as nothing it could free. The
// question costs an open, an ioctl and a close per file, so it is asked
// only where the file system's type (statfs) can share blocks; ZFS shares
// them too (block cloning) but has no FIEMAP, so there it stays unasked.
#ifndef KOVA_PLATFORM_HOST_FILES_SHARED_EXTENTS_H
#define KOVA_PLATFORM_HOST_FILES_SHARED_EXTENTS_H

#include <cstdint>
#include <string>

#include "platform/linux/files/host_listing.h"

namespace kova::host {

// What the file system of the directory dirFd lets be known of shared
// blocks, by its type: CannotShare also where statfs fails (nothing is
// then asked, as before).
SharingCheck SharingOf(int dirFd);
// Whether the file system of that statfs type can share blocks between
// files, and whether it says which through FIEMAP.
SharingCheck SharingOfType(int64_t fileSystemType);

// The bytes of the file's extents that another file shares too (opened
// read-only in dirFd, not following a link); 0 where it cannot be opened
// (it then counts in full, as anywhere else); -1 where the file system
// does not answer FIEMAP.
int64_t SharedBytesOf(int dirFd, const char* name);

// For every entry of the listing that counts (take_part.h), where the file
// system says which blocks are shared: the shared bytes of each (at most
// what it holds) and their sum, which the entry no longer counts. Where
// FIEMAP is refused, the listing's sharing becomes Unchecked and nothing
// is taken off.
void TakeOffSharedBlocks(Listing& l);

// The summary's line on shared blocks: how many bytes the files that take
// part share, or that the file system does not say; empty where there is
// nothing to say (no shared block, or a file system that cannot share).
std::string SharedBlocksRemark(SharingCheck sharing, int64_t sharedBytes);

}  // namespace kova::host

#endif
