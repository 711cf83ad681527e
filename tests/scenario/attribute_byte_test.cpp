// The program goes by the attribute byte of each entry a search returns:
// on a drive whose searches return hidden, system, directory and
// volume-label entries to every mask (as one emulator's FAT driver does),
// every run gives what it gives on DOS; a read-only file fails the access
// test without an open or erase request for it (that driver would grant
// both); and a read-only KOVA.EXE takes no space by the summary, also where
// the driver would open it for writing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/sim/sim_pc.h"
#include "simrun/runner.h"

namespace {

using kova::simrun::EngineKind;

// The simulated PC behind a lax driver, noting the requests that matter.
class LaxDrive final : public kova::ForwardingPlatform {
public:
    // With searchIgnoresMask false the masks pass unchanged, so the same wrapper also serves for
    // the DOS run that the lax one is compared with, and both are recorded alike.
    LaxDrive(kova::Platform& inner, bool searchIgnoresMask)
        : ForwardingPlatform(inner), searchIgnoresMask_(searchIgnoresMask) {}

    void FindFirstEntry(const kova::Text& pattern, uint8_t mask, kova::SearchEntry& entry) override {
        Inner().FindFirstEntry(pattern, searchIgnoresMask_ ? kova::kMaskEveryEntry : mask, entry);
        MarkReadOnly(entry);
    }
    void FindNextEntry(kova::SearchEntry& entry) override {
        Inner().FindNextEntry(entry);
        MarkReadOnly(entry);
    }
    kova::FileHandle OpenExisting(const kova::Text& name) override {
        touched.emplace_back(name.data, name.len);
        return Inner().OpenExisting(name);
    }
    void EraseFile(const kova::Text& name) override {
        touched.emplace_back(name.data, name.len);
        Inner().EraseFile(name);
    }

    std::vector<std::string> touched;  // names opened or erased
    // A name whose entry the searches return read-only while the PC below
    // keeps it writable: a file the driver opens for writing all the same.
    std::string readOnlyInSearch;

private:
    void MarkReadOnly(kova::SearchEntry& e) const {
        if (!readOnlyInSearch.empty() && e.Name.Is(readOnlyInSearch.c_str())) e.Attr |= kova::kAttrReadOnly;
    }

    bool searchIgnoresMask_;
};

kova::sim::Entry File(const std::string& name, uint8_t attr, uint32_t time, int32_t size = 100) {
    kova::sim::Entry e;
    e.name = name;
    e.attr = attr;
    e.time = time;
    e.size = size;
    return e;
}

// DOS packed date and time: the high word holds the years since 1980 in its top seven bits, then
// month and day. 0x1421 gives 10, 1, 1, which is 1 January 1990; the zero low word is midnight.
constexpr uint32_t k1980 = 0x00210000, k1990 = 0x14210000, k1991 = 0x16210000, k1992 = 0x18210000;

// No cluster is free at the start, so a run that asks for free space has to get it from the files
// listed here, all in the root directory.
kova::sim::Machine Machine(const std::string& tail, std::vector<kova::sim::Entry> entries,
                           std::vector<kova::sim::Key> keys = {}) {
    kova::sim::Machine m;
    m.tail = tail;
    m.program = "C:\\KOVA.EXE";
    m.drive.freeClusters = 0;
    m.drive.dirs.push_back({"\\", std::move(entries)});
    m.keys = std::move(keys);
    return m;
}

struct Ran {
    std::string result;  // as kova-sim prints it
    std::vector<std::string> touched;
};

Ran RunOn(const kova::sim::Machine& m, EngineKind engine, bool searchIgnoresMask) {
    kova::sim::SimPc pc(m);
    LaxDrive drive(pc, searchIgnoresMask);
    const kova::simrun::Outcome outcome = kova::simrun::RunProgram(drive, engine);
    return {kova::simrun::ResultJson(pc, outcome).dump(1), drive.touched};
}

kova::sim::Key Code(char c) { return {kova::sim::Key::Kind::Code, static_cast<uint8_t>(c)}; }

TEST(AttributeByte, EntriesThatAreNoOrdinaryFileTakeNoPartWhateverTheSearchReturns) {
    const std::vector<kova::sim::Entry> dir = {File("H.SYS", 0x22, k1980),  File("S.BIN", 0x24, k1980),
                                               File("SUB", 0x10, k1980, 0), File("LBL", 0x08, k1980, 0),
                                               File("HS.SYS", 0x27, k1980), File("A.TXT", 0x20, k1990),
                                               File("B.TXT", 0x00, k1991),  File("C.TXT", 0x20, k1992)};
    const struct {
        const char* tail;
        std::vector<kova::sim::Key> keys;
    } runs[] = {
        {"!", {}},
        {"#5000", {}},
        {"%5000", {}},
        {"&H.SYS", {}},
        {"? +*.*", {Code('\r'), Code('\r'), Code('\r'), Code(27)}},
        {"@", {Code('n'), Code('y'), Code(27)}},
    };
    for (const auto& r : runs) {
        const kova::sim::Machine m = Machine(r.tail, dir, r.keys);
        for (const EngineKind engine : {EngineKind::Passes, EngineKind::Indexed}) {
            const Ran dos = RunOn(m, engine, false), lax = RunOn(m, engine, true);
            EXPECT_EQ(lax.result, dos.result) << r.tail;
            EXPECT_EQ(lax.touched, dos.touched) << r.tail;
        }
    }
}

TEST(AttributeByte, AReadOnlyFileFailsTheAccessTestWithoutARequestForIt) {
    // RO.TXT (0x21: archive and read-only) has the same date as B.TXT and stands before it, so it
    // takes part even when the tail names B.TXT, and every tail is expected to end at it.
    const std::vector<kova::sim::Entry> dir = {File("RO.TXT", 0x21, k1990), File("B.TXT", 0x20, k1990),
                                               File("C.TXT", 0x20, k1991)};
    const std::string end = ">>> Unknown error: file \"RO.TXT\" could not be deleted [10].\r\n";
    for (const char* tail : {"!", "#100", "%100", "&B.TXT", "?", "@"}) {
        const kova::sim::Machine m = Machine(tail, dir, {Code('y')});
        for (const EngineKind engine : {EngineKind::Passes, EngineKind::Indexed}) {
            for (const bool lax : {false, true}) {
                kova::sim::SimPc pc(m);
                LaxDrive drive(pc, lax);
                const kova::simrun::Outcome outcome = kova::simrun::RunProgram(drive, engine);
                EXPECT_EQ(outcome.exit, 10) << tail;
                const std::string& out = pc.stdoutBytes();
                // Compares the tail of the output. The min keeps the start at 0 when the output is
                // shorter than the expected line; otherwise the unsigned subtraction would wrap
                // and substr would throw instead of the check failing.
                EXPECT_EQ(out.substr(out.size() - std::min(out.size(), end.size())), end) << tail;
                // Other names may be touched; only RO.TXT must not be.
                for (const std::string& n : drive.touched) EXPECT_NE(n, "RO.TXT") << tail;
                // Read back from the PC after the run: all three files are still there, so index 0
                // is still RO.TXT, and its attribute byte is as it was.
                EXPECT_EQ(pc.machine().drive.dirs[0].entries.size(), 3u) << tail;
                EXPECT_EQ(pc.machine().drive.dirs[0].entries[0].attr, 0x21) << tail;
            }
        }
    }
}

// The summary counts KOVA.EXE as the file an open for writing would
// give: a hidden one too, but not a read-only one, whichever the driver's
// open would allow (it is not even opened), nor a directory of that name.
TEST(AttributeByte, TheOwnFileTakesSpaceOnlyWhereItIsWritable) {
    constexpr const char* kNoOwn = ">>> 2048 are erasable.\r\n";
    constexpr const char* kOwn = ">>> 2048 are erasable and 30720 are taken by KOVA.EXE.\r\n";
    const struct {
        const char* what;
        uint8_t attr;
        int32_t size;
        bool readOnlyInSearch;
        const char* ownPart;
    } cases[] = {
        {"writable", 0x20, 30000, false, kOwn},
        {"hidden and system", 0x26, 30000, false, kOwn},
        {"read-only, the open refused", 0x21, 30000, false, kNoOwn},
        {"read-only, the open granted", 0x20, 30000, true, kNoOwn},
        {"a directory", 0x10, 0, false, kNoOwn},
    };
    for (const auto& c : cases) {
        for (const char* dir : {"\\", "\\UTIL"}) {
            kova::sim::Machine m = Machine("!", {File("KOVA.EXE", c.attr, k1980, c.size), File("A.TXT", 0x20, k1990)});
            m.drive.dirs[0].path = dir;
            m.drive.cwd = dir;
            m.stdoutKind = kova::sim::StdoutKind::File;
            for (const EngineKind engine : {EngineKind::Passes, EngineKind::Indexed}) {
                kova::sim::SimPc pc(m);
                LaxDrive drive(pc, false);
                if (c.readOnlyInSearch) drive.readOnlyInSearch = "KOVA.EXE";
                const kova::simrun::Outcome outcome = kova::simrun::RunProgram(drive, engine);
                EXPECT_EQ(outcome.exit, 0) << c.what;
                EXPECT_NE(pc.stdoutBytes().find(c.ownPart), std::string::npos) << c.what << dir << pc.stdoutBytes();
                if (c.ownPart == kNoOwn) {
                    for (const std::string& n : drive.touched) EXPECT_EQ(n.find("KOVA.EXE"), std::string::npos) << c.what;
                }
                ASSERT_EQ(pc.machine().drive.dirs[0].entries.size(), 1u) << c.what;
                EXPECT_EQ(pc.machine().drive.dirs[0].entries[0].name, "KOVA.EXE") << c.what;
            }
        }
    }
}

}  // namespace
