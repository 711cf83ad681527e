// Shows what a fuzz_program input stands for: the simulated PC as a
// kova-sim scenario (so a finding can become a scenario case), the fault
// injected, and the verdict on its run.
//   fuzz-explain FILE
#include <fstream>
#include <iostream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "machine_bytes.h"
#include "sim_verdict.h"
#include "simrun/scenario.h"

namespace {

using nlohmann::ordered_json;
using namespace kova;

// Byte n as the character U+00nn, the way scenarios write bytes.
std::string AsCodePoints(const std::string& bytes) {
    // Bytes below 0x80 stay as they are; a higher one becomes two UTF-8 bytes, so 0xE4 turns into
    // 0xC3 0xA4. The JSON library's dump() throws on text that is not valid UTF-8, so the tail,
    // the program and every name and path must pass through here first.
    std::string out;
    for (const unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// Break stands as a bare word, since it carries no value. Other keys become an object whose member
// name, scan or code, tells extended keys from plain ones.
ordered_json KeyJson(const sim::Key& k) {
    if (k.kind == sim::Key::Kind::Break) return "Break";
    if (k.kind == sim::Key::Kind::Extended) return {{"scan", k.value}};
    return {{"code", k.value}};
}

ordered_json EntryJson(const sim::Entry& e) {
    ordered_json j;
    j["name"] = AsCodePoints(e.name);
    j["size"] = e.size;
    j["time"] = simrun::StampText(e.time);
    j["attr"] = e.attr;
    // Only nonzero codes are listed, as zero stands for a request that does not fail; an entry
    // without faults gets no fail member at all.
    ordered_json fail = ordered_json::object();
    const std::pair<const char*, uint16_t> faults[] = {{"open", e.fail.open},       {"close", e.fail.close},
                                                       {"size", e.fail.size},       {"erase", e.fail.erase},
                                                       {"getattr", e.fail.getattr}, {"setattr", e.fail.setattr}};
    for (const auto& [name, code] : faults)
        if (code != 0) fail[name] = code;
    if (!fail.empty()) j["fail"] = fail;
    if (e.attrIgnored) j["attr_ignored"] = true;
    return j;
}

ordered_json ScenarioJson(const sim::Machine& m) {
    // Indexed by the numeric value of sim::StdoutKind, so the names must keep that enum's order;
    // ReadCase draws values 0 to 4.
    static const char* const kStdout[] = {"console", "file", "pipe", "nul", "printer"};
    ordered_json s;
    s["tail"] = AsCodePoints(m.tail);
    s["program"] = AsCodePoints(m.program);
    // The letter goes in as a one-character string, because a bare char would become a number in
    // the JSON.
    s["drive"] = {{"letter", std::string(1, m.drive.letter)},
                  {"cwd", AsCodePoints(m.drive.cwd)},
                  {"sectors_per_cluster", m.drive.sectorsPerCluster},
                  {"bytes_per_sector", m.drive.bytesPerSector},
                  {"total_clusters", m.drive.totalClusters},
                  {"free_clusters", m.drive.freeClusters},
                  {"invalid", m.drive.invalid},
                  {"cwd_fails", m.drive.cwdFails}};
    // Starting from an explicit object prints an empty set as {} rather than null. Paths are the
    // member names, so two directories must not share one; ReadCase keeps them distinct.
    ordered_json dirs = ordered_json::object();
    for (const sim::Directory& d : m.drive.dirs) {
        ordered_json list = ordered_json::array();
        for (const sim::Entry& e : d.entries) list.push_back(EntryJson(e));
        dirs[AsCodePoints(d.path)] = list;
    }
    s["dirs"] = dirs;
    s["stdout"] = kStdout[static_cast<int>(m.stdoutKind)];
    s["screen"] = {{"rows", m.rows}, {"cursor", {m.cursorColumn, m.cursorRow}}};
    ordered_json typeahead = ordered_json::array(), keys = ordered_json::array();
    for (const sim::Key& k : m.typeahead) typeahead.push_back(KeyJson(k));
    for (const sim::Key& k : m.keys) keys.push_back(KeyJson(k));
    s["typeahead"] = typeahead;
    s["keys"] = keys;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz-explain FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fuzz::FuzzCase c = fuzz::ReadCase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::cout << ScenarioJson(c.machine).dump(1) << "\n";
    // The whole set of service calls gets one line here, instead of a line for each operation it
    // contains.
    if (c.fault.ops == fault::kServiceOps)
        std::cout << "fault: every service call from " << c.fault.nth << " on, code " << c.fault.code << "\n";
    else if (c.fault.ops != 0)
        for (size_t i = 0; i < fault::kOpCount; ++i)
            if (fault::Contains(c.fault.ops, static_cast<fault::Op>(i)))
                std::cout << "fault: " << fault::OpName(static_cast<fault::Op>(i)) << " call " << c.fault.nth
                          << (c.fault.persistent ? " and later" : " once") << ", code " << c.fault.code << "\n";
    // Bound and verdict are those of fuzz_program, but this is a single run with the default
    // engine, so a difference between the two engines does not show.
    const fault::Observed run = fault::RunWithFault(c.machine, c.fault, fault::CallBound(c.machine));
    std::cout << "ended: " << fault::EndLabel(run) << "\n";
    for (const std::string& p : fault::Judge(run)) std::cout << "finding: " << p << "\n";
    return 0;
}
