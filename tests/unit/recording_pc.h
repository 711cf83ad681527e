// A simulated PC that also notes every attribute request, so that a test can
// see that none is made, even where a write would change nothing. Searches
// may be made to return every entry whatever their mask, as one emulator's
// FAT driver does with hidden and system files. Every other call goes to
// the PC as it is.
#ifndef KOVA_TESTS_UNIT_RECORDING_PC_H
#define KOVA_TESTS_UNIT_RECORDING_PC_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

    struct Request {
        std::string name;
        uint16_t attr;  // the word written; 0 for a read
        bool operator==(const Request&) const = default;
    };
    const std::vector<Request>& writes() const { return writes_; }
    const std::vector<std::string>& reads() const { return reads_; }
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
    uint16_t GetAttributes(const Text& name) override {
        reads_.emplace_back(name.data, name.len);
        return pc_.GetAttributes(name);
    }
    void SetAttributes(const Text& name, uint16_t attr) override {
        writes_.push_back({std::string(name.data, name.len), attr});
        pc_.SetAttributes(name, attr);
    }

private:
    bool searchIgnoresMask_;
    std::vector<Request> writes_;
    std::vector<std::string> reads_;
};

}  // namespace kova::test

#endif
