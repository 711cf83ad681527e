// The verdict on a run with a failing system call (see call_verdict.h).
#include "call_verdict.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

namespace kova::syscalltest {
namespace {

// What the lines of a terminal end up showing: without the escape
// sequences (CSI and the like), a CR that does not end a line starting it
// again (a prompt cleared and written over).
std::string Plain(const std::string& out) {
    std::string s;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\r') {
            if (i + 1 < out.size() && out[i + 1] != '\r' && out[i + 1] != '\n') s.erase(s.rfind('\n') + 1);
            continue;
        }
        if (c == '\x1b') {
            if (i + 1 < out.size() && out[i + 1] == '[') {
                i += 2;
                while (i < out.size() && !(out[i] >= '@' && out[i] <= '~')) ++i;
            } else {
                ++i;
            }
            continue;
        }
        s += c;
    }
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The string value of "key":"..." in a JSON line (names here need no
// escapes), or empty.
std::string JsonString(const std::string& line, const std::string& key) {
    const std::string lead = "\"" + key + "\":\"";
    const size_t at = line.find(lead);
    if (at == std::string::npos) return {};
    const size_t end = line.find('"', at + lead.size());
    return line.substr(at + lead.size(), end - at - lead.size());
}

// A summary line with the directory's path and the file system's mount
// point left out: what the kernel could not tell of them (a path that
// cannot be found, mount points that cannot be read) the summary says in
// their place, and the run goes on with the same figures.
std::string WithoutNames(const std::string& line) {
    for (const auto& [lead, end] : {std::pair<std::string, std::string>{">>> Directory ", " uses "},
                                    std::pair<std::string, std::string>{">>> File system ", " has "}}) {
        const size_t at = line.find(end);
        if (line.rfind(lead, 0) == 0 && at != std::string::npos) return lead + "..." + line.substr(at);
    }
    return line;
}

void Listed(ReadReport& r, const std::string& name, bool deleted) {
    if (r.deleted.count(name) == 0) r.order.push_back(name);
    r.deleted[name] = deleted;
}

void ReadJson(const std::string& out, ReadReport& r) {
    for (const std::string& line : Lines(out)) {
        const std::string type = JsonString(line, "type");
        if (type == "file") Listed(r, JsonString(line, "name"), JsonString(line, "fate") == "deleted");
        const size_t code = line.find("\"code\":");
        if (type == "end" && code != std::string::npos) r.finalCode = std::atoi(line.c_str() + code + 7);
        if (type == "summary" && line.find("\"may_erase\":false") != std::string::npos) r.eraseDenied = true;
    }
}

// " - NAME SIZE TOTAL (date) [time] - deleted (N)." and the final line
// ">>> ... [CODE]."
void ReadText(const std::string& out, ReadReport& r) {
    bool listing = false;
    for (const std::string& line : Lines(Plain(out))) {
        if (line.rfind(" - ", 0) == 0) {
            listing = true;
            const size_t end = line.find(' ', 3);
            Listed(r, line.substr(3, end == std::string::npos ? std::string::npos : end - 3),
                   line.find("- deleted (") != std::string::npos);
            continue;
        }
        if (line.rfind(">>> ", 0) != 0) continue;
        const size_t open = line.rfind('[');
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "].") == 0 && open != std::string::npos) {
            r.finalCode = std::atoi(line.c_str() + open + 1);
        } else if (!listing) {
            r.summary.push_back(WithoutNames(line));
            if (line.rfind(">>> This user can erase nothing here: ", 0) == 0) r.eraseDenied = true;
        }
    }
}

std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

std::vector<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::vector<std::string> d;
    for (const std::string& n : a)
        if (b.count(n) == 0) d.push_back(n);
    return d;
}

std::string Fates(const ReadReport& r) {
    std::string s;
    for (const std::string& n : r.order) s += (s.empty() ? "" : " ") + n + (r.deleted.at(n) ? "(deleted)" : "");
    return s.empty() ? "nothing" : s;
}

bool KovaGives(int code, const Fixture& f) {
    return (code >= 0 && code <= 11) || code == 13 || code == 14 || (code == 255 && f.to == ReportTo::Terminal);
}

// A status that says the run did not do what it was asked.
bool TellsOfFailure(int code, const Fixture& f) {
    return code == 10 || code == 13 || code == 14 || (code == 255 && f.to == ReportTo::Terminal);
}

bool Recursive(const Fixture& f) {
    for (const std::string& a : f.args)
        if (a == "-r") return true;
    return false;
}

// The files: gone exactly as reported, and nothing gone that may not go.
void JudgeFiles(const Fixture& f, const Observed& run, const ReadReport& report, const CallFault& fault,
                std::vector<std::string>& problems) {
    const std::set<std::string> untouchable = UntouchableIn(f);
    // A JSON report tells of a file once it has gone; when that object
    // cannot be written, standard error names the file, unless every write
    // fails from then on and there is nowhere left to tell.
    const bool nowhereToTell = fault.call == "write" && fault.persistent;
    const std::vector<std::string> gone = Minus(run.before, run.after);
    const std::vector<std::string> made = Minus(run.after, run.before);
    if (!made.empty()) problems.push_back("left new names behind: " + Joined(made));
    // A recursive run removes a directory once it has emptied it: what
    // was in it went before it, and is judged itself.
    auto emptiedDirectory = [&](const std::string& n) {
        if (!Recursive(f)) return false;
        bool held = false;
        for (const std::string& b : run.before)
            if (b.size() > n.size() && b.compare(0, n.size() + 1, n + "/") == 0) {
                held = true;
                if (run.after.count(b) != 0) return false;
            }
        return held;
    };
    for (const std::string& n : gone) {
        if (untouchable.count(n) != 0) problems.push_back("erased " + n + ", which may never go");
        if (emptiedDirectory(n)) continue;
        const auto it = report.deleted.find(n);
        const bool toldOnError = run.err.find("\"" + n + "\" was deleted") != std::string::npos ||
                                 (f.json && run.exit == 13 && nowhereToTell);
        if (it == report.deleted.end() && !toldOnError)
            problems.push_back("erased " + n + " without reporting it");
        else if (it == report.deleted.end())
            continue;
        else if (!it->second && run.exit != 13)
            problems.push_back("erased " + n + ", listed it but did not report it deleted");
    }
    for (const auto& [name, deleted] : report.deleted)
        if (deleted && run.after.count(name) != 0)
            problems.push_back("reported " + name + " deleted, but it is still there");
}

// The status against the clean run's, and against the report's last line.
void JudgeStatus(const Fixture& f, const Observed& clean, const Observed& run, const ReadReport& report,
                 const ReadReport& cleanReport, const CallFault& fault, std::vector<std::string>& problems) {
    const std::string status = std::to_string(run.exit);
    if (!KovaGives(run.exit, f)) {
        problems.push_back("exit status " + status + ", which kova never gives");
        return;
    }
    // The directory's write test refused as the kernel refuses a user
    // without the right: the run takes it as that answer, erases nothing
    // (JudgeFiles), says so in its summary and ends as a run with nothing
    // to do ends.
    const bool toldNoRight = fault.call == "faccessat" && fault.err == EACCES && report.eraseDenied;
    if (toldNoRight) {
        if (!Minus(run.before, run.after).empty())
            problems.push_back("told that this user may erase nothing here, but files are gone");
    } else if (run.exit == clean.exit) {
        // How far a run that asks lists depends on the keys as the
        // terminal gives them, and on a terminal at all: a terminal that
        // cannot be asked or set may list more or less, never erase more.
        const bool listingAsked = !f.keys.empty();
        // A directory of a tree that could not be read, or where this user
        // may not erase, is kept out and said in the summary; one that
        // could not be removed once emptied is said on standard error.
        // Neither is a failure of the run.
        const bool keptOutBelow = run.out.find(" unread (") != std::string::npos ||
                                  (Recursive(f) && fault.call == "faccessat" && fault.err == EACCES);
        const bool toldUnread = keptOutBelow && cleanReport.summary != report.summary;
        const bool toldNotRemoved = run.err.find("cannot remove the emptied directory") != std::string::npos;
        const std::vector<std::string> gone = Minus(run.before, run.after);
        const std::vector<std::string> cleanGone = Minus(clean.before, clean.after);
        const bool fewerDirectoriesGone =
            toldNotRemoved && std::includes(cleanGone.begin(), cleanGone.end(), gone.begin(), gone.end());
        if (toldUnread || fewerDirectoriesGone) {
            // JudgeFiles holds it to its report.
        } else if (Fates(report) != Fates(cleanReport) && !listingAsked)
            problems.push_back("exit status " + status + " as in the clean run, but it listed " + Fates(report) +
                               " where the clean run listed " + Fates(cleanReport));
        else if (Minus(run.before, run.after) != Minus(clean.before, clean.after))
            problems.push_back("exit status " + status + " as in the clean run, but other files are gone");
        else if (report.summary != cleanReport.summary)
            problems.push_back("exit status " + status + " as in the clean run, but its summary says " +
                               Joined(report.summary));
    } else if (f.locked && fault.call == "flock") {
        // A lock that fails but for another run's holding it is a file
        // system without such locks: the run goes on as if alone.
    } else if (run.exit == 4 && run.err.find("its directory cannot be read") != std::string::npos) {
        // The file of "$" not found since its directory refused: the
        // refusal says so.
    } else if (!TellsOfFailure(run.exit, f)) {
        problems.push_back("exit status " + status + " where the clean run gives " + std::to_string(clean.exit) +
                           ": the failure told as another outcome");
    }
    // A write that fails may be the very line that would have said why.
    const bool quietAllowed = fault.call == "write";
    if ((run.exit == 10 || run.exit == 13) && run.err.empty() && !quietAllowed)
        problems.push_back("exit status " + status + " with nothing on standard error");
    if (run.exit != 13 && run.exit != 255 && report.finalCode != run.exit)
        problems.push_back("exit status " + status + ", but the report's final line says " +
                           (report.finalCode ? std::to_string(*report.finalCode) : std::string("nothing")));
}

}  // namespace

ReadReport ReadReportOf(const std::string& out, bool json) {
    ReadReport r;
    if (json)
        ReadJson(out, r);
    else
        ReadText(out, r);
    return r;
}

std::vector<std::string> Judge(const Fixture& f, const Observed& clean, const Observed& run,
                               const CallFault& fault) {
    std::vector<std::string> problems;
    if (!run.failure.empty()) return {"not run: " + run.failure};
    if (run.timedOut) return {"did not end by itself (killed after the timeout)"};
    const ReadReport report = ReadReportOf(run.out, f.json);
    if (run.signal != 0 && run.signal != SIGPIPE && run.signal != SIGINT)
        problems.push_back("ended by signal " + std::to_string(run.signal) + " (" + strsignal(run.signal) + ")");
    // Where setting the mode fails from then on, nothing can set it back.
    const bool modeStuck = fault.call == "tcsetattr" && fault.persistent;
    if (!run.terminalRestored && !modeStuck)
        problems.push_back("left the terminal in another mode than it found it in");
    JudgeFiles(f, run, report, fault, problems);
    if (run.signal == 0) JudgeStatus(f, clean, run, report, ReadReportOf(clean.out, f.json), fault, problems);
    return problems;
}

std::string EndLabel(const Observed& run) {
    if (!run.failure.empty()) return "not run";
    if (run.timedOut) return "timeout";
    if (run.signal != 0) return "signal " + std::to_string(run.signal);
    return std::to_string(run.exit);
}

}  // namespace kova::syscalltest
