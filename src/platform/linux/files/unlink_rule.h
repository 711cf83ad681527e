// Whether unlink(2) of a listed file would succeed, decided without opening
// anything: the checks the kernel makes on the name, in its order, after
// the program's own rule that a file without a write permission bit is
// read-only. The access test of the file services answers with this, so a
// preview says "could be deleted" exactly where the real run would erase.
#ifndef KOVA_PLATFORM_HOST_FILES_UNLINK_RULE_H
#define KOVA_PLATFORM_HOST_FILES_UNLINK_RULE_H

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kova::host {

struct UnlinkFacts {
    mode_t fileMode = 0;         // permission bits of the file
    uid_t fileOwner = 0;
    bool fileLocked = false;     // immutable or append-only attribute
    int directoryAccess = 0;     // 0, or the errno of the write-and-search test of the directory
    mode_t directoryMode = 0;
    uid_t directoryOwner = 0;
    bool directoryAppendOnly = false;
    uid_t user = 0;              // the effective user
    bool mayIgnoreOwnership = false;  // holds CAP_FOWNER
};

struct UnlinkVerdict {
    uint16_t code = 0;   // 0 when unlink would succeed, else the DOS code
    std::string cause;   // why not, for the user
};

UnlinkVerdict UnlinkVerdictOf(const UnlinkFacts& facts);

// The verdict for a file whose own part lets it go (FileRefusal answers
// nullptr): what the directory says. Only the directory's fields of facts
// are read.
UnlinkVerdict DirectoryVerdictOf(const UnlinkFacts& facts);

// The part of the rule that belongs to the file itself, whatever the
// directory allows: no write permission bit, another user's file in a
// sticky directory (without CAP_FOWNER), an immutable or append-only file.
// nullptr when none refuses; else why, for the user.
const char* FileRefusal(const UnlinkFacts& facts);

// Whether the process holds CAP_FOWNER, which lets it remove other users'
// files from a directory with the sticky bit.
bool HasOwnershipOverride();

}  // namespace kova::host

#endif
