// Reading a kova-sim scenario (see scenario.h).
#include "simrun/scenario.h"

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace kova::simrun {
namespace {

using json = nlohmann::ordered_json;

// Fail throws this from any depth of the parse and ParseScenario catches it, turning it into a
// false return, so no reader in between has to hand an error back. The message is complete when
// thrown: the path of the key, a colon and what is wrong.
struct Bad {
    std::string message;
};

// Because it never returns, NamedKey and ParseStdout can end in a call to it, and the checks
// elsewhere need no else branch after it.
[[noreturn]] void Fail(const std::string& key, const std::string& what) { throw Bad{key + ": " + what}; }

// Each reader of an object calls this before it reads a member, so a misspelled optional key is
// refused instead of silently leaving the default in place. With where "drive", a stray "leter" is
// reported as "drive.leter"; for the root, where is empty and the key stands alone without a
// leading dot.
void OnlyKeys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
    for (const auto& item : obj.items()) {
        bool known = false;
        for (const char* k : allowed) known = known || item.key() == k;
        if (!known) Fail(where.empty() ? item.key() : where + "." + item.key(), "unknown key");
    }
}

// Hands back the same reference it was given, so the check can stand inside an expression, as
// ParseEntry uses it for "fail"; the result lives only as long as the caller's JSON value.
const json& Object(const json& v, const std::string& key) {
    if (!v.is_object()) Fail(key, "must be an object");
    return v;
}

// Both bounds are inclusive. The callers' casts to narrower types rely on them, so a wider bound
// needs a wider target as well. A number written with a fraction, such as 1.0, is not an integer
// here.
int64_t Integer(const json& v, const std::string& key, int64_t lo, int64_t hi) {
    // The type test comes first because get on a non-number would throw a json exception. A
    // literal above the signed range is stored unsigned and wraps when read as signed,
    // 18446744073709551615 becoming -1, so it is also compared unsigned with hi.
    if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi ||
        (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi)))
        Fail(key, "must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v.get<int64_t>();
}

bool Boolean(const json& v, const std::string& key) {
    if (!v.is_boolean()) Fail(key, "must be true or false");
    return v.get<bool>();
}

// A JSON string whose characters all lie in U+0000..U+00FF, as bytes.
std::string Bytes(const json& v, const std::string& key) {
    if (!v.is_string()) Fail(key, "must be a string");
    // The string holds UTF-8, so a character from U+0080 up takes several bytes here and has to be
    // folded back into one.
    const std::string& s = v.get_ref<const std::string&>();
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && c <= 0xC3 && i + 1 < s.size()) {
            // Lead bytes C2 and C3 cover U+0080 to U+00FF; C4 and above start beyond that and are
            // refused. U+00E9 arrives as C3 A9: the low two bits of C3 give 0xC0, the low six of
            // A9 give 0x29, together 0xE9.
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
            i += 2;
        } else {
            Fail(key, "holds a character above U+00FF (each character stands for one byte)");
        }
    }
    return out;
}

// Checks the fixed layout, then each field against what the packed form can hold, not against the
// calendar. So "2000-00-31 31:63:62" is accepted, which lets a scenario carry stamps that no real
// clock would write.
uint32_t ParseStamp(const std::string& s, const std::string& key) {
    // Reads n digits from a fixed position. It does no bounds check of its own, so it may run only
    // after the length test below; at most four digits are read, so v cannot overflow.
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') Fail(key, "must be written YYYY-MM-DD hh:mm:ss");
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    // The length is tested first, and the short circuit keeps the separator lookups inside the
    // string.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        Fail(key, "must be written YYYY-MM-DD hh:mm:ss");
    FileStamp st;
    const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
    const int hour = num(11, 2), min = num(14, 2), sec = num(17, 2);
    // The year is kept as seven bits counted from 1980, hence 1980 + 127 = 2107 as the last one.
    if (year < 1980 || year > 2107) Fail(key, "year must be 1980 to 2107");
    if (month > 15) Fail(key, "month must be 0 to 15");
    if (day > 31) Fail(key, "day must be 0 to 31");
    if (hour > 31) Fail(key, "hour must be 0 to 31");
    if (min > 63) Fail(key, "minute must be 0 to 63");
    // Seconds are packed in steps of two in five bits: the largest is 31 * 2 = 62, and an odd
    // second would be lost in packing, so it is refused here.
    if (sec > 62 || sec % 2 != 0) Fail(key, "second must be an even number 0 to 62");
    st.Year = static_cast<uint16_t>(year);
    st.Month = static_cast<uint16_t>(month);
    st.Day = static_cast<uint16_t>(day);
    st.Hour = static_cast<uint16_t>(hour);
    st.Min = static_cast<uint16_t>(min);
    st.Sec = static_cast<uint16_t>(sec);
    return PackStamp(st);
}

// Accepts a base of 1 to 8 characters and, after a single dot, an extension of 1 to 3. "KOVA.EXE"
// and "KOVA" pass; ".TXT" has no base, "A." an empty extension and "A.B.C" a second dot, so those
// fail.
bool ValidName(const std::string& n) {
    const std::string forbidden = "\\/:*?\"<>|+,;=[] ";
    const size_t dot = n.find('.');
    const size_t base = dot == std::string::npos ? n.size() : dot;
    if (base < 1 || base > 8) return false;
    if (dot != std::string::npos) {
        const size_t ext = n.size() - dot - 1;
        if (ext < 1 || ext > 3 || n.find('.', dot + 1) != std::string::npos) return false;
    }
    for (size_t i = 0; i < n.size(); ++i) {
        const auto c = static_cast<unsigned char>(n[i]);
        if (i == dot) continue;
        // The byte is compared as unsigned, so 0x80 to 0xFF are not mistaken for control
        // characters and remain allowed in names.
        if (c < 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string::npos) return false;
    }
    return true;
}

// The root is the only path that may end in a backslash: "\UTIL" passes, "\UTIL\" and "UTIL" do
// not. Parts between backslashes are not held to the 8.3 form.
bool ValidPath(const std::string& p) {
    if (p == "\\") return true;
    // The empty test must stay first, since back() may not be called on an empty string.
    if (p.empty() || p[0] != '\\' || p.back() == '\\') return false;
    return p.find("\\\\") == std::string::npos && p.find_first_of("*?/:") == std::string::npos;
}

// The range starts at 1, so a failure cannot be given the code 0; a call that is not to fail is
// expressed by leaving its key out.
uint16_t FaultCode(const json& v, const std::string& key) { return static_cast<uint16_t>(Integer(v, key, 1, 255)); }

// Optional keys left out keep the defaults of sim::Entry, except the time, which gets a fixed
// stamp below.
sim::Entry ParseEntry(const json& v, const std::string& key) {
    Object(v, key);
    OnlyKeys(v, key, {"name", "size", "time", "attr", "fail", "attr_ignored"});
    sim::Entry e;
    // Presence is tested before the lookup because operator[] on a const json object must not be
    // given a missing key. The optional keys below follow the same rule.
    if (!v.contains("name")) Fail(key + ".name", "is required");
    e.name = Bytes(v["name"], key + ".name");
    if (!ValidName(e.name)) Fail(key + ".name", "must be an 8.3 name without blanks or any of \\ / : * ? \" < > | + , ; = [ ]");
    // The upper bound is the largest int32_t, so the cast cannot change the value.
    if (v.contains("size")) e.size = static_cast<int32_t>(Integer(v["size"], key + ".size", 0, 2147483647));
    // The default goes through the same parser as a given time, and being a constant it keeps runs
    // of one scenario alike.
    e.time = ParseStamp(v.contains("time") ? Bytes(v["time"], key + ".time") : "1990-01-01 00:00:00", key + ".time");
    if (v.contains("attr")) e.attr = static_cast<uint8_t>(Integer(v["attr"], key + ".attr", 0, 255));
    if (v.contains("attr_ignored")) e.attrIgnored = Boolean(v["attr_ignored"], key + ".attr_ignored");
    if (v.contains("fail")) {
        const std::string fk = key + ".fail";
        const json& f = Object(v["fail"], fk);
        OnlyKeys(f, fk, {"open", "close", "size", "erase", "getattr", "setattr"});
        if (f.contains("open")) e.fail.open = FaultCode(f["open"], fk + ".open");
        if (f.contains("close")) e.fail.close = FaultCode(f["close"], fk + ".close");
        if (f.contains("size")) e.fail.size = FaultCode(f["size"], fk + ".size");
        if (f.contains("erase")) e.fail.erase = FaultCode(f["erase"], fk + ".erase");
        if (f.contains("getattr")) e.fail.getattr = FaultCode(f["getattr"], fk + ".getattr");
        if (f.contains("setattr")) e.fail.setattr = FaultCode(f["setattr"], fk + ".setattr");
    }
    return e;
}

// Writes straight into d, so a key left out keeps the value the drive already had.
void ParseDrive(const json& v, sim::Drive& d) {
    Object(v, "drive");
    OnlyKeys(v, "drive", {"letter", "cwd", "sectors_per_cluster", "bytes_per_sector", "total_clusters",
                          "free_clusters", "invalid", "cwd_fails"});
    if (v.contains("letter")) {
        const std::string l = Bytes(v["letter"], "drive.letter");
        // Lower case is refused, not folded.
        if (l.size() != 1 || l[0] < 'A' || l[0] > 'Z') Fail("drive.letter", "must be one letter A to Z");
        d.letter = l[0];
    }
    if (v.contains("cwd")) {
        d.cwd = Bytes(v["cwd"], "drive.cwd");
        if (!ValidPath(d.cwd)) Fail("drive.cwd", "must be \\ or a path such as \\UTIL");
    }
    auto u = [&](const char* k, int64_t lo, int64_t hi, uint32_t& out) {
        if (v.contains(k)) out = static_cast<uint32_t>(Integer(v[k], std::string("drive.") + k, lo, hi));
    };
    u("sectors_per_cluster", 1, 255, d.sectorsPerCluster);
    u("bytes_per_sector", 1, 65535, d.bytesPerSector);
    u("total_clusters", 0, 65535, d.totalClusters);
    u("free_clusters", 0, 65535, d.freeClusters);
    // Checked after both values are settled and whether or not either was given, so a total set
    // below the default free count is refused too.
    if (d.freeClusters > d.totalClusters) Fail("drive.free_clusters", "must not be above drive.total_clusters");
    if (v.contains("invalid")) d.invalid = Boolean(v["invalid"], "drive.invalid");
    if (v.contains("cwd_fails")) d.cwdFails = Boolean(v["cwd_fails"], "drive.cwd_fails");
}

// Appends to d.dirs in the order of the file, and the entries of each directory in the order of
// their array.
void ParseDirs(const json& v, sim::Drive& d) {
    Object(v, "dirs");
    for (const auto& item : v.items()) {
        const std::string key = "dirs." + item.key();
        sim::Directory dir;
        // Object keys are UTF-8 like any JSON string; wrapping the key in a json value lets Bytes
        // turn it into single bytes too.
        dir.path = Bytes(json(item.key()), key);
        if (!ValidPath(dir.path)) Fail(key, "must be \\ or a path such as \\UTIL, without a closing backslash");
        for (const sim::Directory& other : d.dirs)
            if (sim::SameName(other.path, dir.path)) Fail(key, "names a directory twice (letter case aside)");
        if (!item.value().is_array()) Fail(key, "must be an array of entries");
        std::set<std::string> names;  // upper case: names are unique without regard to case
        for (size_t i = 0; i < item.value().size(); ++i) {
            const std::string ek = key + "[" + std::to_string(i) + "]";
            sim::Entry e = ParseEntry(item.value()[i], ek);
            std::string upper = e.name;
            for (char& c : upper) c = UpperCaseChar(c);
            // The set holds upper-cased copies, so "a.txt" after "A.TXT" is refused while the
            // stored entry keeps its own spelling.
            if (!names.insert(upper).second) Fail(ek + ".name", "is not unique in its directory");
            dir.entries.push_back(std::move(e));
        }
        d.dirs.push_back(std::move(dir));
    }
}

sim::Key NamedKey(const std::string& s, const std::string& key) {
    struct Named {
        const char* name;
        sim::Key::Kind kind;
        uint8_t value;
    };
    using K = sim::Key::Kind;
    // Names match exactly, so "enter" is refused. Each name has at least two characters, so none
    // can hide a one-character key handled after the loop.
    static const Named kNamed[] = {
        {"Enter", K::Code, 13}, {"Esc", K::Code, 27}, {"Tab", K::Code, 9}, {"Backspace", K::Code, 8},
        {"F1", K::Extended, 59}, {"F2", K::Extended, 60}, {"F3", K::Extended, 61}, {"F4", K::Extended, 62},
        {"F5", K::Extended, 63}, {"F6", K::Extended, 64}, {"F7", K::Extended, 65}, {"F8", K::Extended, 66},
        {"F9", K::Extended, 67}, {"F10", K::Extended, 68}, {"F11", K::Extended, 133}, {"F12", K::Extended, 134},
        {"Home", K::Extended, 71}, {"Up", K::Extended, 72}, {"PgUp", K::Extended, 73}, {"Left", K::Extended, 75},
        {"Right", K::Extended, 77}, {"End", K::Extended, 79}, {"Down", K::Extended, 80}, {"PgDn", K::Extended, 81},
        {"Ins", K::Extended, 82}, {"Del", K::Extended, 83}, {"Break", K::Break, 0},
    };
    for (const Named& n : kNamed)
        if (s == n.name) return sim::Key{n.kind, n.value};
    // The caller has already run the string through Bytes, so a character such as U+00E9 has size
    // 1 here and becomes code 233.
    if (s.size() == 1 && s[0] != '\0') return sim::Key{K::Code, static_cast<uint8_t>(s[0])};
    Fail(key, "is not a key: use one character, a key name such as \"Enter\" or \"F1\", {\"code\": N} or {\"scan\": N}");
}

std::vector<sim::Key> ParseKeys(const json& v, const std::string& key) {
    if (!v.is_array()) Fail(key, "must be an array of keys");
    std::vector<sim::Key> keys;
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string k = key + "[" + std::to_string(i) + "]";
        const json& item = v[i];
        if (item.is_string()) {
            // A string goes to NamedKey, so "5" is the character with code 53, while a bare number
            // 5 is refused.
            keys.push_back(NamedKey(Bytes(item, k), k));
        } else if (item.is_object() && item.size() == 1 && item.contains("code")) {
            // The size test above refuses an object holding both "code" and "scan" instead of
            // letting one win. A code starts at 1, as for one-character keys, whereas a scan value
            // may be 0.
            keys.push_back({sim::Key::Kind::Code, static_cast<uint8_t>(Integer(item["code"], k + ".code", 1, 255))});
        } else if (item.is_object() && item.size() == 1 && item.contains("scan")) {
            keys.push_back({sim::Key::Kind::Extended, static_cast<uint8_t>(Integer(item["scan"], k + ".scan", 0, 255))});
        } else {
            Fail(k, "must be a key name or an object with one key, code or scan");
        }
    }
    return keys;
}

void ParseScreen(const json& v, sim::Machine& m) {
    Object(v, "screen");
    OnlyKeys(v, "screen", {"rows", "cursor"});
    // Rows must be read before the cursor, whose row is bounded by m.rows: with 50 rows, [1, 50]
    // is valid. Without "rows" the machine's own default is the bound.
    if (v.contains("rows")) m.rows = static_cast<int>(Integer(v["rows"], "screen.rows", 25, 60));
    if (v.contains("cursor")) {
        const json& c = v["cursor"];
        if (!c.is_array() || c.size() != 2) Fail("screen.cursor", "must be [column, row]");
        m.cursorColumn = static_cast<int>(Integer(c[0], "screen.cursor", 1, 80));
        m.cursorRow = static_cast<int>(Integer(c[1], "screen.cursor", 1, m.rows));
    }
}

sim::StdoutKind ParseStdout(const json& v) {
    const std::string s = Bytes(v, "stdout");
    if (s == "console") return sim::StdoutKind::Console;
    if (s == "file") return sim::StdoutKind::File;
    if (s == "pipe") return sim::StdoutKind::Pipe;
    if (s == "nul") return sim::StdoutKind::Nul;
    if (s == "printer") return sim::StdoutKind::Printer;
    Fail("stdout", "must be console, file, pipe, nul or printer");
}

// The drive is read first because the default directory, the cwd check and the default program
// path all use its letter or cwd.
void Parse(const json& root, sim::Machine& m) {
    if (!root.is_object()) Fail("scenario", "must be a JSON object");
    OnlyKeys(root, "", {"tail", "program", "drive", "dirs", "stdout", "screen", "typeahead", "keys"});
    if (root.contains("drive")) ParseDrive(root["drive"], m.drive);
    if (root.contains("tail")) {
        m.tail = Bytes(root["tail"], "tail");
        if (m.tail.size() > 126) Fail("tail", "must be at most 126 characters");
        // The length 2 is passed because a plain literal would end at the NUL and leave an empty
        // set that matches nothing.
        if (m.tail.find_first_of(std::string("\0\r", 2)) != std::string::npos) Fail("tail", "must hold no NUL or CR");
    }
    if (root.contains("dirs")) ParseDirs(root["dirs"], m.drive);
    else m.drive.dirs.push_back(sim::Directory{m.drive.cwd, {}});
    // Without "dirs" the line above adds an empty directory at the cwd, so this can fail only for
    // a given "dirs". The check also applies to a cwd left at its default.
    bool found = false;
    for (const sim::Directory& d : m.drive.dirs) found = found || sim::SameName(d.path, m.drive.cwd);
    if (!found) Fail("drive.cwd", "names a directory that dirs does not hold");
    if (root.contains("program")) {
        m.program = Bytes(root["program"], "program");
        if (m.program.size() > 127) Fail("program", "must be at most 127 characters");
    } else {
        // The root is dropped to avoid a doubled backslash: on drive C, cwd "\" gives
        // "C:\KOVA.EXE" and "\UTIL" gives "C:\UTIL\KOVA.EXE".
        m.program = std::string(1, m.drive.letter) + ":" + (m.drive.cwd == "\\" ? "" : m.drive.cwd) + "\\KOVA.EXE";
    }
    if (root.contains("stdout")) m.stdoutKind = ParseStdout(root["stdout"]);
    if (root.contains("screen")) ParseScreen(root["screen"], m);
    if (root.contains("typeahead")) m.typeahead = ParseKeys(root["typeahead"], "typeahead");
    if (root.contains("keys")) m.keys = ParseKeys(root["keys"], "keys");
}

// A key may hold any character of the file (a directory path with a line
// feed); the refusal stays one line with control characters escaped.
std::string OneLine(const std::string& message) {
    std::string out;
    for (const char c : message) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            out += c;
            continue;
        }
        char buf[8];
        // A line feed becomes the four characters \x0A, which fit the buffer with their closing
        // NUL.
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += buf;
    }
    return out;
}

}  // namespace

// Works in two stages, JSON syntax first and the scenario's own rules second, each with its own
// handler. The error is written only on a false return.
bool ParseScenario(const std::string& text, sim::Machine& machine, ScenarioError& error) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // Also a number too large for a double (out_of_range 406).
        error.message = OneLine(std::string("scenario: not valid JSON (") + e.what() + ")");
        return false;
    }
    try {
        // Parsing fills a local machine that is moved out only at the end, so a refusal halfway
        // leaves the caller's machine untouched.
        sim::Machine m;
        Parse(root, m);
        machine = std::move(m);
        return true;
    } catch (const Bad& bad) {
        // A json exception would pass this handler, so every reader must test a value's type
        // before it calls get.
        error.message = OneLine(bad.message);
        return false;
    }
}

// The reverse of ParseStamp: the fields are printed as they unpack, so a month of 0 shows as "00".
std::string StampText(uint32_t packed) {
    const FileStamp s = UnpackStamp(packed);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{s.Year}, unsigned{s.Month},
                  unsigned{s.Day}, unsigned{s.Hour}, unsigned{s.Min}, unsigned{s.Sec});
    return buf;
}

}  // namespace kova::simrun
