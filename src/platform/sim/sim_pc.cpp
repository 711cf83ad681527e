// The simulated PC (see sim_pc.h): its making, the count of its calls,
// the paths and names of its drive, and the program's own name and command
// line. Each kind of request has a file of its own: drive.cpp, scans.cpp,
// file_handles.cpp, erase.cpp, standard_output.cpp and console.cpp.
#include "platform/sim/sim_pc.h"

#include <algorithm>

#include "platform/command_tail.h"
#include "platform/dos_rules.h"

namespace kova::sim {
namespace {

// Sets up the simulated machine and turns the names a program passes into entries of its drive.
// FindEntry is the way in for requests on one file: Locate resolves the path to a directory and a
// leaf, and IndexOf supplies that directory's name table. Step runs first in the platform requests
// here except ExitWithCode, and ends a run that exceeds its bound by throwing.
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
    // Serials start at 1 because a scan's lastSerial of 0 means that no entry has been returned
    // yet.
    for (Directory& d : m_.drive.dirs)
        for (Entry& e : d.entries) e.serial = nextSerial_++;
    // A break typed ahead never enters the buffer; it waits as a flag until a BreakCheck ends the
    // run.
    for (const Key& k : m_.typeahead) {
        if (k.kind == Key::Kind::Break)
            breakPending_ = true;
        else
            PushKey(k);
    }
}

void SimPc::Step() {
    if (++calls_ > callLimit_) throw SimStepLimit{};
}

// Resolves a path by text alone, then looks the result up among the listed directories. With the
// current directory "\A", "C:..\B\X.TXT" starts from A, drops it, adds B and yields directory "\B"
// with leaf "X.TXT".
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
            // At the root ".." has nothing to drop and stays there.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(s);
    }
    // The root alone is written as a single backslash; other paths gain one before each part,
    // matching the form of Directory::path.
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
    const Located where = Locate(std::string(name.data, name.len));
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
    // Points into the entry vector, so it holds only until an entry is erased from that directory.
    return &m_.drive.dirs[where.dir].entries[it->second];
}

const SimPc::NameIndex& SimPc::IndexOf(size_t dir) {
    NameIndex& index = index_[dir];
    // An erase moves later entries down, so stored positions must be rebuilt before use. When
    // names repeat, emplace keeps the first.
    if (index.stale) {
        index.byName.clear();
        const std::vector<Entry>& list = m_.drive.dirs[dir].entries;
        for (size_t i = 0; i < list.size(); ++i) index.byName.emplace(UpperName(list[i].name), i);
        index.stale = false;
    }
    return index;
}

Text SimPc::ProgramPath() {
    Step();
    return Text(m_.program.data(), m_.program.size());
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

}  // namespace kova::sim
