// A simulated PC whose searches may be made to return every entry whatever
// their mask, as one emulator's FAT driver does with hidden and system
// files, and whose entries' attribute bytes a test can read back. Every
// other call goes to the PC as it is.
#ifndef KOVA_TESTS_UNIT_RECORDING_PC_H
#define KOVA_TESTS_UNIT_RECORDING_PC_H

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/forwarding_platform.h"
#include "platform/sim/sim_pc.h"

namespace kova::test {

// The simulated PC itself, held ahead of the forwarding base that needs it.
struct OwnPc {
    explicit OwnPc(sim::Machine m) : pc_(std::move(m)) {}
    sim::SimPc pc_;
};

class RecordingPc final : private OwnPc, public ForwardingPlatform {
public:
    explicit RecordingPc(sim::Machine m, bool searchIgnoresMask = false)
        : OwnPc(std::move(m)), ForwardingPlatform(pc_), searchIgnoresMask_(searchIgnoresMask) {}

    const sim::SimPc& pc() const { return pc_; }
    // The attribute byte an entry of the current directory holds now.
    uint8_t AttrOf(const std::string& name) const {
        for (const sim::Entry& e : pc_.machine().drive.dirs.at(0).entries)
            if (e.name == name) return e.attr;
        ADD_FAILURE() << "no entry " << name;
        return 0xFF;
    }

    void FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) override {
        pc_.FindFirstEntry(pattern, searchIgnoresMask_ ? kMaskEveryEntry : mask, entry);
    }

private:
    bool searchIgnoresMask_;
};

}  // namespace kova::test

#endif
