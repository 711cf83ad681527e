// The simulated PC (see sim_pc.h).
#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <cstring>

#include "platform/command_tail.h"
#include "platform/dos_rules.h"
#include "platform/sim/wildcard.h"

namespace kova::sim {
namespace {

constexpr uint8_t kCannotWrite = kAttrReadOnly | kAttrDirectory | kAttrVolume;

std::string ToString(const Text& t) { return std::string(t.data, t.len); }

Text ToText(const std::string& s) {
    Text t;
    t.Append(s.data(), s.size());
    return t;
}

char Upper(char c) { return UpperCaseChar(c); }

std::string UpperName(std::string s) {
    for (char& c : s) c = UpperCaseChar(c);
    return s;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

SimPc::SimPc(Machine machine)
    : m_(std::move(machine)), index_(m_.drive.dirs.size()), screen_(m_.rows, m_.cursorColumn, m_.cursorRow) {
    for (Directory& d : m_.drive.dirs)
        for (Entry& e : d.entries) e.serial = nextSerial_++;
    for (const Key& k : m_.typeahead) {
        if (k.kind == Key::Kind::Break)
            breakPending_ = true;
        else
            PushKey(k);
    }
}

// ---- bookkeeping -------------------------------------------------------

void SimPc::Step() {
    if (++calls_ > callLimit_) throw SimStepLimit{};
}

void SimPc::ConsoleOp() { emptyQuestions_ = 0; }

void SimPc::BreakCheck() {
    if (breakPending_) throw SimExit{kBreakExitCode};
}

void SimPc::PushKey(const Key& k) {
    if (k.kind == Key::Kind::Extended) buffer_.push_back(0);
    buffer_.push_back(k.value);
}

void SimPc::Arrive() {
    if (nextKey_ >= m_.keys.size()) throw SimWaiting{};
    const Key& k = m_.keys[nextKey_++];
    if (k.kind == Key::Kind::Break) throw SimExit{kBreakExitCode};
    PushKey(k);
}

void SimPc::ShowBytes(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) screen_.Put(static_cast<uint8_t>(bytes[i]));
}

uint32_t SimPc::BytesPerCluster16() const {
    return (m_.drive.sectorsPerCluster * m_.drive.bytesPerSector) & 0xFFFFu;
}

int32_t SimPc::SpaceOf(uint32_t clusters) const {
    if (m_.drive.invalid) return -1;
    const uint64_t bytes = uint64_t{clusters} * BytesPerCluster16();
    return static_cast<int32_t>(std::min<uint64_t>(bytes, 2147483647u));
}

// ---- paths -------------------------------------------------------------

SimPc::Located SimPc::Locate(const std::string& path) const {
    Located where;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (Upper(rest[0]) != m_.drive.letter) {
            where.error = kDosInvalidDrive;
            return where;
        }
        rest.erase(0, 2);
    }
    std::vector<std::string> parts;
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (!absolute) {
        std::string cwd = m_.drive.cwd;
        size_t i = 0;
        while (i < cwd.size()) {
            const size_t j = cwd.find('\\', i);
            const std::string step = cwd.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (!step.empty()) parts.push_back(step);
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    std::vector<std::string> steps;
    std::string cur;
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            steps.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    where.leaf = cur;
    for (const std::string& s : steps) {
        if (s.empty() || s == ".") continue;
        if (s == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(s);
    }
    std::string dir(parts.empty() ? 1 : 0, '\\');
    for (const std::string& s : parts) dir += "\\" + s;
    for (size_t i = 0; i < m_.drive.dirs.size(); ++i) {
        if (SameName(m_.drive.dirs[i].path, dir)) {
            where.dir = i;
            return where;
        }
    }
    where.error = kDosPathNotFound;
    return where;
}

Entry* SimPc::FindEntry(const Text& name, uint16_t& error, size_t* dirOut) {
    const Located where = Locate(ToString(name));
    error = where.error;
    if (error != 0) return nullptr;
    if (where.leaf.empty() || HasWildcard(where.leaf)) {
        error = kDosFileNotFound;
        return nullptr;
    }
    const NameIndex& index = IndexOf(where.dir);
    const auto it = index.byName.find(UpperName(where.leaf));
    if (it == index.byName.end()) {
        error = kDosFileNotFound;
        return nullptr;
    }
    if (dirOut != nullptr) *dirOut = where.dir;
    return &m_.drive.dirs[where.dir].entries[it->second];
}

const SimPc::NameIndex& SimPc::IndexOf(size_t dir) {
    NameIndex& index = index_[dir];
    if (index.stale) {
        index.byName.clear();
        const std::vector<Entry>& list = m_.drive.dirs[dir].entries;
        for (size_t i = 0; i < list.size(); ++i) index.byName.emplace(UpperName(list[i].name), i);
        index.stale = false;
    }
    return index;
}

// ---- DOS services ------------------------------------------------------

AllocationData SimPc::AllocationInfo() {
    Step();
    AllocationData a;
    a.SectorsPerCluster = static_cast<uint8_t>(m_.drive.sectorsPerCluster);
    a.BytesPerSector = static_cast<uint16_t>(m_.drive.bytesPerSector);
    return a;
}

ByteCount SimPc::DriveFreeBytes() {
    Step();
    return SpaceOf(m_.drive.freeClusters);
}

ByteCount SimPc::DriveTotalBytes() {
    Step();
    return SpaceOf(m_.drive.totalClusters);
}

Text SimPc::CurrentDirectory() {
    Step();
    Text t;
    t.Append(m_.drive.letter).Append(":\\");
    if (!m_.drive.cwdFails && m_.drive.cwd != "\\") t.Append(m_.drive.cwd.c_str() + 1);
    return t;
}

void SimPc::FillEntry(const Entry& e, SearchEntry& out) const {
    out.Attr = e.attr;
    out.Time = e.time;
    out.Size = e.size;
    out.Name = ToText(e.name);
}

bool SimPc::NextMatch(Scan& scan, SearchEntry& entry) {
    const std::vector<Entry>& list = m_.drive.dirs[scan.dir].entries;
    // Continue behind the entry returned last; if it was erased since, its
    // successors have moved up to its old place.
    size_t start = scan.lastIndex;
    if (scan.lastSerial != 0) {
        if (start < list.size() && list[start].serial == scan.lastSerial)
            ++start;
        else {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const Entry& e) { return e.serial == scan.lastSerial; });
            if (it != list.end()) start = static_cast<size_t>(it - list.begin()) + 1;
        }
    }
    for (size_t i = start; i < list.size(); ++i) {
        const Entry& e = list[i];
        if (!MatchesSearchMask(e.attr, scan.mask)) continue;
        if (!MatchesWildcard(scan.pattern.data(), scan.pattern.size(), e.name.data(), e.name.size())) continue;
        scan.lastSerial = e.serial;
        scan.lastIndex = i;
        FillEntry(e, entry);
        return true;
    }
    scan.lastSerial = 0;
    scan.lastIndex = list.size();
    return false;
}

void SimPc::FindFirstEntry(const Text& pattern, uint8_t mask, SearchEntry& entry) {
    Step();
    const Located where = Locate(ToString(pattern));
    if (where.error != 0) {
        lastDosError_ = where.error;
        return;
    }
    if (where.leaf.empty()) {
        lastDosError_ = kDosFileNotFound;
        return;
    }
    const uint32_t id = static_cast<uint32_t>(scans_.size());
    scans_.push_back(Scan{where.dir, where.leaf, mask, 0, 0});
    std::memcpy(entry.Scan.bytes, &id, sizeof id);
    lastDosError_ = NextMatch(scans_.back(), entry) ? kDosOk : kDosNoMoreFiles;
}

void SimPc::FindNextEntry(SearchEntry& entry) {
    Step();
    uint32_t id = 0;
    std::memcpy(&id, entry.Scan.bytes, sizeof id);
    if (id >= scans_.size()) {
        lastDosError_ = kDosNoMoreFiles;
        return;
    }
    lastDosError_ = NextMatch(scans_[id], entry) ? kDosOk : kDosNoMoreFiles;
}

uint16_t SimPc::LastDosError() {
    Step();
    return lastDosError_;
}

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

void SimPc::EraseFile(const Text& name) {
    Step();
    uint16_t error = 0;
    size_t dir = 0;
    Entry* e = FindEntry(name, error, &dir);
    if (e != nullptr && (e->attr & kCannotWrite) != 0) error = kDosAccessDenied;
    if (e != nullptr && error == 0 && e->fail.erase != 0) error = e->fail.erase;
    if (error != 0) {
        ioResult_ = error;
        return;
    }
    const uint64_t cluster = uint64_t{m_.drive.sectorsPerCluster} * m_.drive.bytesPerSector;
    const uint64_t clusters = (static_cast<uint64_t>(e->size) + cluster - 1) / cluster;
    m_.drive.freeClusters = static_cast<uint32_t>(
        std::min<uint64_t>(m_.drive.totalClusters, m_.drive.freeClusters + clusters));
    std::vector<Entry>& list = m_.drive.dirs[dir].entries;
    list.erase(list.begin() + (e - list.data()));
    index_[dir].stale = true;
}

uint16_t SimPc::TakeIoResult() {
    Step();
    const uint16_t r = ioResult_;
    ioResult_ = 0;
    return r;
}

uint16_t SimPc::DeviceInfo(uint16_t handle) {
    Step();
    if (handle != kStdOut) return 0;
    switch (m_.stdoutKind) {
        case StdoutKind::Console: return 0x80D3;
        case StdoutKind::Nul: return 0x8084;
        case StdoutKind::Printer: return 0x80A0;
        case StdoutKind::File:
        case StdoutKind::Pipe: return static_cast<uint16_t>(m_.drive.letter - 'A');
    }
    return 0;
}

void SimPc::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    Step();
    if (handle != kStdOut) return;
    if (m_.stdoutKind == StdoutKind::Console) {
        BreakCheck();
        ConsoleOp();
        ShowBytes(bytes, count);
    }
    stdout_.append(bytes, count);
}

Text SimPc::ProgramPath() {
    Step();
    return ToText(m_.program);
}

uint8_t SimPc::ParameterCount() {
    Step();
    return CountTailParameters(m_.tail.data(), m_.tail.size());
}

Text SimPc::ParameterText(uint8_t n) {
    Step();
    return TailParameter(m_.tail.data(), m_.tail.size(), n);
}

void SimPc::ExitWithCode(uint8_t code) { throw SimExit{code}; }

// ---- console services --------------------------------------------------

void SimPc::ConsoleInit() { Step(); }

uint8_t SimPc::CursorColumn() {
    Step();
    ConsoleOp();
    return static_cast<uint8_t>(screen_.column());
}

uint8_t SimPc::CursorRow() {
    Step();
    ConsoleOp();
    return static_cast<uint8_t>(screen_.row());
}

void SimPc::MoveCursor(uint8_t column, uint8_t row) {
    Step();
    ConsoleOp();
    screen_.MoveTo(column, row);
}

void SimPc::ClearToLineEnd() {
    Step();
    ConsoleOp();
    screen_.ClearToLineEnd();
}

void SimPc::ClearScreen() {
    Step();
    ConsoleOp();
    screen_.Clear();
}

bool SimPc::KeyAvailable() {
    Step();
    BreakCheck();
    if (!buffer_.empty()) {
        emptyQuestions_ = 0;
        return true;
    }
    // A program asking twice in a row and finding nothing is waiting: the
    // next key arrives right after the second answer.
    if (++emptyQuestions_ >= 2) {
        emptyQuestions_ = 0;
        Arrive();
    }
    return false;
}

uint8_t SimPc::ReadKeyCode() {
    Step();
    BreakCheck();
    ConsoleOp();
    if (buffer_.empty()) Arrive();
    const uint8_t code = buffer_.front();
    buffer_.pop_front();
    return code;
}

void SimPc::DiscardKeys() {
    Step();
    BreakCheck();
    ConsoleOp();
    buffer_.clear();
}

void SimPc::ConsoleWrite(const Text& text) {
    Step();
    BreakCheck();
    ConsoleOp();
    if (text.Is("- more - ")) ++pauses_;
    ShowBytes(text.data, text.len);
}

void SimPc::ConsoleWriteLine(const Text& text) {
    Step();
    BreakCheck();
    ConsoleOp();
    ShowBytes(text.data, text.len);
    ShowBytes("\r\n", 2);
}

}  // namespace kova::sim
