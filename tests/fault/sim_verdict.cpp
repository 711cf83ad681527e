// Running and judging one faulted run (see sim_verdict.h).
#include "sim_verdict.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/command_tail.h"
#include "platform/dos_rules.h"
#include "numbered.h"
#include "platform/sim/sim_pc.h"

namespace kova::fault {
namespace {

constexpr int kLastFinishCode = 12;

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            return lines;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
}

struct RunFacts {
    uint8_t parameters = 0;
    char mode = 0;
};

RunFacts FactsOf(const sim::Machine& m) {
    RunFacts f;
    f.parameters = CountTailParameters(m.tail.data(), m.tail.size());
    const Text first = TailParameter(m.tail.data(), m.tail.size(), 1);
    f.mode = first.len > 0 ? first.data[0] : '\0';
    return f;
}

bool ErasingMode(char mode) { return mode == '@' || mode == '!' || mode == '#' || mode == '$'; }

// Names per directory path; a name may stand more than once.
using Listing = std::map<std::string, std::multiset<std::string>>;

Listing NamesOf(const sim::Machine& m) {
    Listing l;
    for (const sim::Directory& d : m.drive.dirs)
        for (const sim::Entry& e : d.entries) l[d.path].insert(e.name);
    return l;
}

// Entries of `before` that `after` no longer holds, per directory.
Listing Gone(const sim::Machine& before, const sim::Machine& after) {
    Listing gone = NamesOf(before);
    const Listing left = NamesOf(after);
    for (auto& [path, names] : gone) {
        const auto it = left.find(path);
        if (it == left.end()) continue;
        for (const std::string& n : it->second) {
            const auto at = names.find(n);
            if (at != names.end()) names.erase(at);
        }
    }
    return gone;
}

// Paths compare without regard to letter case, as the drive finds them.
const std::multiset<std::string>& In(const Listing& l, const std::string& path) {
    static const std::multiset<std::string> kNone;
    for (const auto& [p, names] : l)
        if (sim::SameName(p, path)) return names;
    return kNone;
}

void CheckEnd(const Observed& run, const RunFacts& facts, std::vector<std::string>& problems) {
    if (run.outcome.stepLimit) {
        problems.push_back("the run did not end within its bound of platform calls");
        return;
    }
    if (!run.outcome.exit) return;  // waits for a key the scenario does not give
    const int code = *run.outcome.exit;
    if (code > kLastFinishCode && code != kBreakExitCode)
        problems.push_back("exit code " + std::to_string(code) + " is none the program can give");
    const bool reportExpected = code <= kLastFinishCode && !(code == 0 && facts.parameters == 0);
    if (reportExpected && !EndsWith(run.stdoutBytes, kova::tests::Numbered("[", code, "].\r\n")))
        problems.push_back("exit code " + std::to_string(code) + " without a final line that says so");
}

// The count of the final line against what the report and the directory
// show.
void CheckCount(const Observed& run, const ReportedFiles& report, size_t goneHere,
                std::vector<std::string>& problems) {
    // The final line is the last one; a prompt written without a line end
    // may stand before its ">>> ".
    const std::vector<std::string> lines = Lines(run.stdoutBytes);
    const std::string& whole = lines.size() >= 2 ? lines[lines.size() - 2] : lines.back();
    const size_t from = whole.rfind(">>> ");
    const std::string last = from == std::string::npos ? whole : whole.substr(from);
    if (EndsWith(last, "[1].") && StartsWith(last, ">>> No file deleted") && report.processed != 0)
        problems.push_back("code 1 after " + std::to_string(report.processed) + " file(s) were treated");
    const std::string notDeleted = ">>> Unknown error: file \"";
    if (EndsWith(last, "[10].") && StartsWith(last, notDeleted)) {
        const std::string name = last.substr(notDeleted.size(), last.find('"', notDeleted.size()) - notDeleted.size());
        if (std::find(report.erased.begin(), report.erased.end(), name) != report.erased.end() ||
            !In(NamesOf(run.after), run.after.drive.cwd).count(name))
            problems.push_back(name + " could not be deleted, says the report, yet it is gone");
    }
    if (!EndsWith(last, "[0].") || !StartsWith(last, ">>> ")) return;
    const size_t space = last.find(' ', 4);
    if (space == std::string::npos) return;
    const std::string count = last.substr(4, space - 4);
    if (count != std::to_string(report.processed))
        problems.push_back("final line counts " + count + " file(s), the report treated " +
                           std::to_string(report.processed));
    if (last.find(" file(s) deleted ") != std::string::npos && count != std::to_string(goneHere))
        problems.push_back("final line counts " + count + " deleted file(s), " + std::to_string(goneHere) +
                           " left the directory");
}

void CheckFiles(const Observed& run, const RunFacts& facts, const ReportedFiles& report,
                std::vector<std::string>& problems) {
    const Listing gone = Gone(run.before, run.after);
    const std::string& cwd = run.before.drive.cwd;
    for (const auto& [path, names] : gone)
        if (!sim::SameName(path, cwd))
            for (const std::string& n : names) problems.push_back(path + "\\" + n + " outside the current directory is gone");
    std::multiset<std::string> unreported = In(gone, cwd);
    for (const std::string& n : report.erased) {
        const auto at = unreported.find(n);
        if (at == unreported.end())
            problems.push_back(n + " was reported deleted but is still there");
        else
            unreported.erase(at);
    }
    // A break or a lost terminal may end the process between an erase and
    // its result words, and a page pause before the words may wait for a
    // key the scenario does not give: the file is gone, listed, and not yet
    // reported.
    const bool waiting = !run.outcome.exit.has_value() && !run.outcome.stepLimit;
    const bool cutShort = run.outcome.exit == kBreakExitCode || waiting;
    for (const std::string& n : unreported) {
        if (cutShort && n == report.unfinished) continue;
        problems.push_back(n + " is gone but was not reported deleted");
    }
    const size_t goneHere = In(gone, cwd).size();
    if (!ErasingMode(facts.mode) && goneHere != 0)
        problems.push_back(std::string("a run in mode ") + facts.mode + " erased " + std::to_string(goneHere) +
                           " file(s)");
    if (run.outcome.exit && *run.outcome.exit <= kLastFinishCode) CheckCount(run, report, goneHere, problems);
}

// Nothing the program does changes an attribute: a preview keeps its marks
// in memory, and no total writes one back. Whatever the mode, the fault and
// the way the run ended, every file left has the attribute byte it had
// (files of one name are matched in directory order).
void CheckAttributes(const Observed& run, std::vector<std::string>& problems) {
    for (const sim::Directory& d : run.after.drive.dirs) {
        const sim::Directory* was = nullptr;
        for (const sim::Directory& b : run.before.drive.dirs)
            if (b.path == d.path) was = &b;
        if (was == nullptr) continue;
        std::map<std::string, size_t> seen;
        for (const sim::Entry& e : d.entries) {
            size_t skip = seen[e.name]++;
            for (const sim::Entry& b : was->entries) {
                if (b.name != e.name || skip-- != 0) continue;
                if (b.attr != e.attr)
                    problems.push_back(e.name + ": attributes " + std::to_string(b.attr) + " became " +
                                       std::to_string(e.attr));
                break;
            }
        }
    }
}

}  // namespace

uint64_t CallBound(const sim::Machine& machine) {
    uint64_t entries = 0;
    for (const sim::Directory& d : machine.drive.dirs) entries += d.entries.size();
    const uint64_t keys = machine.keys.size() + machine.typeahead.size();
    constexpr uint64_t kMostCalls = 50'000'000;  // the simulated PC's own default bound
    return std::min(kMostCalls, 20000 + 200 * (entries + 2) * (entries + 2) + 1000 * keys);
}

Observed RunWithFault(const sim::Machine& machine, const Fault& fault, uint64_t callLimit,
                      simrun::EngineKind engine) {
    Observed run;
    run.before = machine;
    sim::SimPc pc(machine);
    pc.SetCallLimit(callLimit);
    FaultPlatform faulty(pc, fault);
    faulty.SetCallLimit(callLimit, [] { throw sim::SimStepLimit{}; });
    run.outcome = simrun::RunProgram(faulty, engine);
    for (size_t i = 0; i < kOpCount; ++i) run.calls[i] = faulty.Calls(static_cast<Op>(i));
    run.injections = faulty.Injections();
    run.stdoutBytes = pc.stdoutBytes();
    run.after = pc.machine();
    return run;
}

ReportedFiles ReadReport(const std::string& stdoutBytes) {
    ReportedFiles r;
    bool open = false;  // the last listed file has no result words yet
    // In "?" the next group's first listing line follows its continue
    // prompt, which has no line end.
    const std::string prompt = ">>> Press return to continue preview : ";
    for (std::string line : Lines(stdoutBytes)) {
        while (StartsWith(line, prompt)) line.erase(0, prompt.size());
        if (StartsWith(line, " - ")) {
            const size_t end = line.find(' ', 3);
            r.unfinished = line.substr(3, end == std::string::npos ? std::string::npos : end - 3);
            open = true;
        }
        if (!open) continue;
        // The result words begin with " - ", which no name can hold, so a
        // search from the second byte never meets the listing's own start.
        const auto has = [&](const char* words) { return line.find(words, 1) != std::string::npos; };
        const bool erased = has(" - deleted (");
        const bool kept = has(" - NOT deleted (") || has(" - would be deleted (");
        if (!erased && !kept && !has(" - NOT deleted.")) continue;
        if (erased) r.erased.push_back(r.unfinished);
        if (erased || kept) ++r.processed;
        open = false;
    }
    if (!open) r.unfinished.clear();
    return r;
}

std::vector<std::string> Judge(const Observed& run) {
    std::vector<std::string> problems;
    const RunFacts facts = FactsOf(run.before);
    CheckEnd(run, facts, problems);
    CheckFiles(run, facts, ReadReport(run.stdoutBytes), problems);
    CheckAttributes(run, problems);
    return problems;
}

std::string EndLabel(const Observed& run) {
    if (run.outcome.stepLimit) return "no end";
    if (!run.outcome.exit) return "waiting for a key";
    return std::to_string(*run.outcome.exit);
}

}  // namespace kova::fault
