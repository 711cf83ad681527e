// Argument paths and name patterns (see host_paths.h).
#include "platform/linux/files/host_paths.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/files/dos_view.h"
#include "platform/linux/system/system_calls.h"
#include "platform/platform.h"

namespace kova::host {

ArgumentPath SplitArgumentPath(std::string_view text) {
    ArgumentPath p;
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) {
        p.leaf = text;
        return p;
    }
    p.hasDirectory = true;
    p.directory = slash == 0 ? std::string("/") : std::string(text.substr(0, slash));
    p.leaf = text.substr(slash + 1);
    return p;
}

int OpenDirectory(const std::string& directory, int cwdFd, uint16_t& error) {
    const int fd = kernel.openat(cwdFd >= 0 ? cwdFd : AT_FDCWD, directory.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT || errno == ENOTDIR ? static_cast<uint16_t>(kDosPathNotFound) : DosErrorOf(errno);
        return -1;
    }
    error = kDosOk;
    return fd;
}

NamePattern::NamePattern(std::string_view text, bool ignoreCase) : text_(text) {
    if (text_ == "*.*")
        kind_ = Kind::Every;
    else if (text_.find_first_of("*?[") != std::string::npos)
        kind_ = Kind::Glob;
    else
        kind_ = Kind::Exact;
    if (!ignoreCase || kind_ == Kind::Every) return;
    if (kind_ == Kind::Glob) {
        folded_ = text_;
        return;
    }
    for (const char c : text_) {
        if (c == '\\') folded_ += '\\';
        folded_ += c;
    }
}

bool NamePattern::Matches(const char* name, size_t length) const {
    if (!folded_.empty()) return fnmatch(folded_.c_str(), name, FNM_CASEFOLD) == 0;
    switch (kind_) {
        case Kind::Every: return true;
        case Kind::Exact: return length == text_.size() && std::memcmp(name, text_.data(), length) == 0;
        case Kind::Glob: return fnmatch(text_.c_str(), name, 0) == 0;
    }
    return false;
}

std::string CurrentDirectoryPath() {
    char* path = kernel.getcwd(nullptr, 0);
    if (path == nullptr) return {};
    std::string s(path);
    std::free(path);
    return s;
}

}  // namespace kova::host
