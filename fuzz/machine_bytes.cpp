// Machines from bytes and back (see machine_bytes.h). The layout, in order:
//   flags (1: own program path, 2: invalid drive, 4: current directory
//   fails, 8: an injected fault follows at the end), handle 1's kind,
//   tail (length, bytes), program path if flagged (length, bytes),
//   drive letter, sectors per cluster, bytes per sector (2), total and
//   free clusters (2 each), screen rows, cursor column and row,
//   directory count, then per directory its path (length, bytes) and its
//   entries (count; per entry name length (0: KOVA.EXE) and name bytes,
//   size (4), stamp (4), attribute, fault bits and one code per bit),
//   the current directory's index, the typed-ahead keys and the later keys
//   (count; per key kind and value), and the fault (operation or every
//   service call, count (2), persistent, code).
#include "machine_bytes.h"

#include <algorithm>
#include <cstring>

namespace kova::fuzz {
namespace {

constexpr size_t kMaxTail = 126;
constexpr size_t kMaxProgram = 127;
// ReadCase adds 0 to 35 to the minimum, so a screen has 25 to 60 rows.
constexpr int kMinRows = 25, kRowChoices = 36;
constexpr int kColumns = 80;
constexpr unsigned kMaxDirs = 3;
constexpr unsigned kMaxEntries = 31;
constexpr unsigned kMaxTypeahead = 8, kMaxKeys = 32;
// These take bits 0 to 5 of an entry's fault byte, in the order FaultSlot lists them;
// kAttrIgnoredBit is bit 6 and has no code byte.
constexpr unsigned kFaultKinds = 6;  // open close size erase getattr setattr
constexpr uint8_t kAttrIgnoredBit = 0x40;
// A key's kind byte is taken modulo 16: 0 to 11 give a plain code, 12 to 14 an extended key, 15
// Break.
constexpr uint8_t kKindChoices = 16, kFirstExtended = 12, kBreakKind = 15;

enum Flags : uint8_t { kOwnProgram = 1, kInvalid = 2, kCwdFails = 4, kInject = 8 };

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Past the end this gives 0 and stays put, so no caller has to check the length and a
    // truncated input still yields a whole case.
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
    std::string Bytes(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(U8());
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Writer {
public:
    void U8(unsigned v) { out_ += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // The length takes one byte, so max may not exceed 255. A longer string is cut, and the length
    // written is that of the cut string, which keeps the fields after it in step.
    void Bytes(const std::string& s, size_t max) {
        const size_t n = std::min(s.size(), max);
        U8(static_cast<unsigned>(n));
        out_.append(s, 0, n);
    }
    std::string Take() { return out_; }

private:
    std::string out_;
};

// A byte that may stand in an 8.3 name; any other byte is mapped onto one.
char NameChar(uint8_t b) {
    static constexpr char kAllowed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'()-@^_`{}~";
    // The terminating NUL is left out, so byte 0 is not taken as allowed and maps to 'A'; a space
    // (32) becomes 'g'.
    constexpr size_t kCount = sizeof kAllowed - 1;
    if (b >= 0x80 || std::memchr(kAllowed, b, kCount) != nullptr) return static_cast<char>(b);
    return kAllowed[b % kCount];
}

// Bytes made into an 8.3 name: 1 to 8 characters, then a dot and 1 to 3.
std::string EightThree(const std::string& raw) {
    // The first dot splits the name and later dots are dropped: "A.B.C" gives "A.BC",
    // "ABCDEFGHIJ.TEXT" gives "ABCDEFGH.TEX" and ".TXT" gives "X.TXT".
    const size_t dot = raw.find('.');
    std::string base, ext;
    for (char c : raw.substr(0, dot)) base += NameChar(static_cast<uint8_t>(c));
    if (dot != std::string::npos)
        for (char c : raw.substr(dot + 1))
            if (c != '.') ext += NameChar(static_cast<uint8_t>(c));
    if (base.empty()) base = "X";
    base.resize(std::min<size_t>(base.size(), 8));
    ext.resize(std::min<size_t>(ext.size(), 3));
    return ext.empty() ? base : base + "." + ext;
}

bool Holds(const sim::Directory& d, const std::string& name) {
    return std::any_of(d.entries.begin(), d.entries.end(),
                       [&](const sim::Entry& e) { return sim::SameName(e.name, name); });
}

// Reading and writing both go through this order, so bit i of the fault byte means the same field
// each way.
uint16_t* FaultSlot(sim::EntryFaults& f, unsigned i) {
    uint16_t* slots[kFaultKinds] = {&f.open, &f.close, &f.size, &f.erase, &f.getattr, &f.setattr};
    return slots[i];
}

sim::Entry ReadEntry(Reader& r) {
    sim::Entry e;
    const uint8_t nameLen = r.U8();
    // A length above 12 reads just 12 bytes, the longest 8.3 name; the rest of the input goes to
    // the following fields.
    e.name = nameLen == 0 ? "KOVA.EXE" : EightThree(r.Bytes(std::min<uint8_t>(nameLen, 12)));
    // The top bit is cleared, so a size is never negative.
    e.size = static_cast<int32_t>(r.U32() & 0x7FFFFFFF);
    e.time = r.U32();
    e.attr = r.U8();
    const uint8_t faults = r.U8();
    // A code byte follows only for a set bit: 0x09 is followed by two, for open and erase. A code
    // of 0 is raised to 1, since 0 would mean no fault.
    for (unsigned i = 0; i < kFaultKinds; ++i)
        if ((faults & (1u << i)) != 0) *FaultSlot(e.fail, i) = std::max<uint8_t>(1, r.U8());
    e.attrIgnored = (faults & kAttrIgnoredBit) != 0;
    return e;
}

// Bytes made into a path the drive can reach: "\" and 8.3 steps.
std::string DirectoryPath(const std::string& bytes, const sim::Drive& drive, size_t index) {
    // Empty steps vanish, so doubled, leading and trailing backslashes do no harm: "AB\\C\"
    // becomes "\AB\C". With no step left the path is the root.
    std::string raw;
    size_t at = 0;
    while (at <= bytes.size()) {
        const size_t end = std::min(bytes.find('\\', at), bytes.size());
        if (end > at) raw += "\\" + EightThree(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (raw.empty()) raw = "\\";
    const auto taken = [&](const std::string& p) {
        return std::any_of(drive.dirs.begin(), drive.dirs.end(),
                           [&](const sim::Directory& d) { return sim::SameName(d.path, p); });
    };
    // A path already on the drive is replaced by one built from the directory's index, such as
    // "\SUB1", and lengthened until it is free.
    if (taken(raw)) raw = "\\SUB" + std::to_string(index);
    while (taken(raw)) raw += "X";
    return raw;
}

void ReadDirectories(Reader& r, sim::Drive& drive) {
    const unsigned count = 1 + r.U8() % kMaxDirs;
    for (unsigned i = 0; i < count; ++i) {
        sim::Directory d;
        d.path = DirectoryPath(r.Bytes(r.U8()), drive, i);
        const unsigned entries = r.U8() % (kMaxEntries + 1);
        for (unsigned j = 0; j < entries; ++j) {
            // The entry is read in full before the duplicate test, so dropping it does not shift
            // the bytes of the next one.
            sim::Entry e = ReadEntry(r);
            if (!Holds(d, e.name)) d.entries.push_back(e);
        }
        drive.dirs.push_back(d);
    }
    // Picking from the directories just read makes the current directory one that exists; count is
    // at least 1, so the modulo never divides by zero.
    drive.cwd = drive.dirs[r.U8() % drive.dirs.size()].path;
}

sim::Key ReadKey(Reader& r) {
    const uint8_t kind = r.U8() % kKindChoices;
    // Break has no use for the value, but the byte is consumed all the same: every key takes two
    // bytes, as WriteKeys writes them.
    const uint8_t value = r.U8();
    if (kind == kBreakKind) return sim::Key{sim::Key::Kind::Break, 0};
    if (kind >= kFirstExtended) return sim::Key{sim::Key::Kind::Extended, value};
    return sim::Key{sim::Key::Kind::Code, std::max<uint8_t>(1, value)};
}

std::string DefaultProgram(const sim::Drive& d) {
    // The root adds nothing before the last backslash: "C:\KOVA.EXE" there, "C:\SUB\KOVA.EXE" in
    // "\SUB".
    return std::string(1, d.letter) + ":" + (d.cwd == "\\" ? "" : d.cwd) + "\\KOVA.EXE";
}

std::string Tail(std::string raw) {
    raw.resize(std::min(raw.size(), kMaxTail));
    for (char& c : raw)
        if (c == '\0' || c == '\r') c = ' ';
    return raw;
}

}  // namespace

// The order of the reads is the format. WriteCase must change along with it, and stored inputs
// change their meaning when a field moves.
FuzzCase ReadCase(const uint8_t* data, size_t size) {
    Reader r(data, size);
    FuzzCase c;
    sim::Machine& m = c.machine;
    const uint8_t flags = r.U8();
    m.stdoutKind = static_cast<sim::StdoutKind>(r.U8() % 5);
    m.tail = Tail(r.Bytes(r.U8()));
    if ((flags & kOwnProgram) != 0) m.program = r.Bytes(std::min<size_t>(r.U8(), kMaxProgram));
    m.drive.letter = static_cast<char>('A' + r.U8() % 26);
    m.drive.sectorsPerCluster = std::max<uint8_t>(1, r.U8());
    m.drive.bytesPerSector = std::max<uint16_t>(1, r.U16());
    m.drive.totalClusters = r.U16();
    // Free clusters are capped by the total, which therefore has to be read first; the cursor row
    // depends on the row count in the same way.
    m.drive.freeClusters = std::min<uint32_t>(r.U16(), m.drive.totalClusters);
    m.drive.invalid = (flags & kInvalid) != 0;
    m.drive.cwdFails = (flags & kCwdFails) != 0;
    m.rows = kMinRows + r.U8() % kRowChoices;
    m.cursorColumn = 1 + r.U8() % kColumns;
    m.cursorRow = 1 + r.U8() % m.rows;
    ReadDirectories(r, m.drive);
    // This waits for the directories because the default path contains the current one.
    if ((flags & kOwnProgram) == 0) m.program = DefaultProgram(m.drive);
    for (unsigned n = r.U8() % (kMaxTypeahead + 1); n > 0; --n) m.typeahead.push_back(ReadKey(r));
    for (unsigned n = r.U8() % (kMaxKeys + 1); n > 0; --n) m.keys.push_back(ReadKey(r));
    if ((flags & kInject) != 0) {
        // One operation, or (the value past the last) every service call.
        const unsigned op = r.U8() % (fault::kOpCount + 1);
        c.fault.ops = op == fault::kOpCount ? fault::kServiceOps : fault::Only(static_cast<fault::Op>(op));
        // The count is stored less one, so 0 means the first call and the range is 1 to 65536.
        c.fault.nth = 1 + r.U16();
        c.fault.persistent = (r.U8() & 1) != 0;
        c.fault.code = std::max<uint8_t>(1, r.U8());
    }
    return c;
}

namespace {

void WriteEntry(Writer& w, const sim::Entry& e) {
    if (e.name == "KOVA.EXE")
        w.U8(0);
    else
        w.Bytes(e.name, 12);
    w.U32(static_cast<uint32_t>(e.size));
    w.U32(e.time);
    w.U8(e.attr);
    // A copy, because FaultSlot hands out pointers to fields it may change and the entry is const.
    sim::EntryFaults f = e.fail;
    unsigned bits = e.attrIgnored ? kAttrIgnoredBit : 0;
    for (unsigned k = 0; k < kFaultKinds; ++k)
        if (*FaultSlot(f, k) != 0) bits |= 1u << k;
    w.U8(bits);
    for (unsigned k = 0; k < kFaultKinds; ++k)
        if (*FaultSlot(f, k) != 0) w.U8(*FaultSlot(f, k));
}

void WriteDirectories(Writer& w, const sim::Drive& drive) {
    const size_t dirs = std::min<size_t>(drive.dirs.size(), kMaxDirs);
    w.U8(static_cast<unsigned>(dirs == 0 ? 0 : dirs - 1));
    // Index 0 stands when no written directory matches the current one, for instance when it lies
    // beyond the first kMaxDirs.
    size_t cwd = 0;
    for (size_t i = 0; i < dirs; ++i) {
        const sim::Directory& d = drive.dirs[i];
        if (sim::SameName(d.path, drive.cwd)) cwd = i;
        w.Bytes(d.path, 255);
        const size_t entries = std::min<size_t>(d.entries.size(), kMaxEntries);
        w.U8(static_cast<unsigned>(entries));
        for (size_t j = 0; j < entries; ++j) WriteEntry(w, d.entries[j]);
    }
    w.U8(static_cast<unsigned>(cwd));
}

void WriteKeys(Writer& w, const std::vector<sim::Key>& keys, size_t max) {
    const size_t n = std::min(keys.size(), max);
    w.U8(static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) {
        const sim::Key& k = keys[i];
        // One value stands for each kind's range, so bytes read and written again may differ while
        // the keys stay the same.
        w.U8(k.kind == sim::Key::Kind::Break ? kBreakKind : k.kind == sim::Key::Kind::Extended ? kFirstExtended : 0);
        w.U8(k.value);
    }
}

void WriteFault(Writer& w, const fault::Fault& f) {
    unsigned op = fault::kOpCount;  // every service call
    if (f.ops != fault::kServiceOps)
        for (unsigned i = fault::kOpCount; i-- > 0;)
            if (fault::Contains(f.ops, static_cast<fault::Op>(i))) op = i;
    w.U8(op);
    w.U16(static_cast<unsigned>(std::max<uint64_t>(f.nth, 1) - 1));
    w.U8(f.persistent ? 1 : 0);
    w.U8(f.code);
}

}  // namespace

std::string WriteCase(const FuzzCase& c) {
    const sim::Machine& m = c.machine;
    Writer w;
    // The path is stored only when it differs from what ReadCase would derive from the drive, and
    // the flag tells the reader which case it has.
    const bool ownProgram = m.program != DefaultProgram(m.drive);
    w.U8((ownProgram ? kOwnProgram : 0) | (m.drive.invalid ? kInvalid : 0) | (m.drive.cwdFails ? kCwdFails : 0) |
         (c.fault.ops != 0 ? kInject : 0));
    w.U8(static_cast<unsigned>(m.stdoutKind));
    w.Bytes(m.tail, kMaxTail);
    if (ownProgram) w.Bytes(m.program, kMaxProgram);
    w.U8(static_cast<unsigned>(m.drive.letter - 'A'));
    w.U8(m.drive.sectorsPerCluster);
    w.U16(m.drive.bytesPerSector);
    w.U16(m.drive.totalClusters);
    w.U16(m.drive.freeClusters);
    w.U8(static_cast<unsigned>(m.rows - kMinRows));
    w.U8(static_cast<unsigned>(m.cursorColumn - 1));
    w.U8(static_cast<unsigned>(m.cursorRow - 1));
    WriteDirectories(w, m.drive);
    WriteKeys(w, m.typeahead, kMaxTypeahead);
    WriteKeys(w, m.keys, kMaxKeys);
    if (c.fault.ops != 0) WriteFault(w, c.fault);
    return w.Take();
}

}  // namespace kova::fuzz
