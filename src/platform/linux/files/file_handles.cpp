// The handles of the file services: a file that passed the access test is
// "open" with no descriptor of its own; its handle holds only the bytes
// that erasing it gives back (see host_files.h).
#include "platform/linux/files/host_files.h"

#include "platform/dos_rules.h"

namespace kova::host {
namespace {

constexpr FileHandle kFirstHandle = 5;

}  // namespace

// The handle's record while it is open; nullptr, with error 6, for any
// other number.
HostFiles::OpenFile* HostFiles::HandleOf(FileHandle file) {
    const size_t slot = static_cast<size_t>(file - kFirstHandle);
    if (file < kFirstHandle || slot >= files_.size() || !files_[slot].inUse) {
        Fail(kDosInvalidHandle);
        return nullptr;
    }
    return &files_[slot];
}

// The lowest free handle, for a file of that many bytes; error 4 when
// every handle is in use.
FileHandle HostFiles::OpenHandle(ByteCount size) {
    size_t slot = 0;
    while (slot < files_.size() && files_[slot].inUse) ++slot;
    if (slot >= static_cast<size_t>(kNoFile - kFirstHandle)) {
        Fail(kDosTooManyOpenFiles);
        return kNoFile;
    }
    if (slot == files_.size()) files_.emplace_back();
    files_[slot] = OpenFile{true, size};
    return static_cast<FileHandle>(kFirstHandle + slot);
}

ByteCount HostFiles::FileSizeOf(FileHandle file) {
    const OpenFile* open = HandleOf(file);
    return open != nullptr ? open->size : 0;
}

void HostFiles::CloseFile(FileHandle file) {
    if (OpenFile* open = HandleOf(file)) open->inUse = false;
}

uint16_t HostFiles::TakeIoResult() {
    const uint16_t r = ioResult_;
    ioResult_ = kDosOk;
    return r;
}

}  // namespace kova::host
