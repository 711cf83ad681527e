// Entering a directory of a tree (see tree_entering.h).
#include "platform/linux/files/tree_entering.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/linux/files/tree_walk.h"
#include "platform/linux/system/system_calls.h"

namespace kova::host {
namespace {

void KeptOut(Entering& e, uint64_t TreeFigures::*why) {
    if (e.fd >= 0) kernel.close(e.fd);
    e.fd = -1;
    e.outcome = Entering::Outcome::KeptOut;
    e.keptOut = why;
}

void Failed(Entering& e, int err) {
    if (e.fd >= 0) kernel.close(e.fd);
    e.fd = -1;
    e.outcome = Entering::Outcome::Failed;
    e.err = err;
}

}  // namespace

void FindBelow(int fd, Entering& e) {
    const char* name = e.names.data();
    for (size_t i = 0; i < e.types.size(); name += std::strlen(name) + 1, ++i) {
        if (e.types[i] != DT_DIR && e.types[i] != DT_UNKNOWN) continue;
        FileIdentity id;
        if (StatName(fd, name, id)) {
            if (S_ISDIR(id.mode)) e.below.push_back(Entering::Below{name, id});
            continue;
        }
        if (errno == ENOENT || errno == ENOTDIR) {
            ++e.belowOut.vanished;
        } else if (errno == EACCES) {
            ++e.belowOut.unreadable;
        } else {
            e.belowFailure = errno;
            e.belowName = name;
            return;
        }
    }
}

void Enter(Entering& e) {
    e.fd = kernel.openat(e.parentFd, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (e.fd < 0) {
        if (errno == EACCES) return KeptOut(e, &TreeFigures::unreadable);
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return KeptOut(e, &TreeFigures::vanished);
        return Failed(e, errno);
    }
    uint64_t mount = 0;
    if (!StatOpen(e.fd, e.id, mount)) return Failed(e, errno);
    if (e.id.dev != e.listed.dev || e.id.ino != e.listed.ino) return KeptOut(e, &TreeFigures::vanished);
    if (mount != e.topMount || (e.id.mountKnown && e.id.mountRoot)) return KeptOut(e, &TreeFigures::otherMount);
    if (HeldByAnother(e.fd)) return KeptOut(e, &TreeFigures::locked);
    if (const int err = Listing::ReadSortedNames(e.fd, e.names, e.types); err != 0) {
        if (err == EACCES) return KeptOut(e, &TreeFigures::unreadable);
        if (err == ENOENT) return KeptOut(e, &TreeFigures::vanished);
        return Failed(e, err);
    }
    e.access = kernel.faccessat(e.fd, ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
    e.outcome = Entering::Outcome::Entered;
    FindBelow(e.fd, e);
}

void Entering::Do() {
    try {
        Enter(*this);
    } catch (const std::bad_alloc&) {
        if (fd >= 0) kernel.close(fd);
        fd = -1;
        outcome = Outcome::NoMemory;
        std::string().swap(names);
        std::vector<uint8_t>().swap(types);
        std::vector<Below>().swap(below);
        belowOut = TreeFigures{};
        belowFailure = 0;
    }
}

}  // namespace kova::host
