// The simulated PC's file handles: the open that the access test makes,
// the size and the close, each with the fault its entry may carry, and the
// result code they leave (see sim_pc.h).
#include "platform/dos_rules.h"
#include "platform/sim/sim_pc.h"

namespace kova::sim {

FileHandle SimPc::OpenExisting(const Text& name) {
    Step();
    uint16_t error = 0;
    Entry* e = FindEntry(name, error);
    if (e != nullptr && (e->attr & kCannotWrite) != 0) error = kDosAccessDenied;
    if (e != nullptr && error == 0 && e->fail.open != 0) error = e->fail.open;
    if (error == 0 && files_.size() >= 15) error = kDosTooManyOpenFiles;
    if (error != 0) {
        ioResult_ = error;
        return kNoFile;
    }
    const FileHandle h = nextHandle_++;
    files_[h] = OpenFile{e->size, e->fail.size, e->fail.close};
    return h;
}

ByteCount SimPc::FileSizeOf(FileHandle file) {
    Step();
    const auto it = files_.find(file);
    if (it == files_.end()) {
        ioResult_ = kDosInvalidHandle;
        return 0;
    }
    if (it->second.sizeFault != 0) {
        ioResult_ = it->second.sizeFault;
        return 0;
    }
    return it->second.size;
}

void SimPc::CloseFile(FileHandle file) {
    Step();
    const auto it = files_.find(file);
    if (it == files_.end()) {
        ioResult_ = kDosInvalidHandle;
        return;
    }
    if (it->second.closeFault != 0) ioResult_ = it->second.closeFault;
    files_.erase(it);
}

uint16_t SimPc::TakeIoResult() {
    Step();
    const uint16_t r = ioResult_;
    ioResult_ = 0;
    return r;
}

}  // namespace kova::sim
