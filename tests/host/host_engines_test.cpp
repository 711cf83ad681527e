// The two engines of the Linux build: the indexed walk, which reads the
// directory once and asks the platform for each entry by its place, and
// the passes, which take over where the memory for that read runs out.
// Each run is the whole program in a child of the test, on the real
// platform, once with memory and once with memory that refuses every
// request; both must report every byte alike and leave the same files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "platform/linux/files/host_memory.h"
#include "platform/linux/host_platform.h"
#include "run/startup.h"

// The limits' cases name only what they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kova::host {
namespace {

using hosttest::ReadAll;
using hosttest::TempDir;
using hosttest::Utc;

// Memory that has none to lend: the engine falls back to the passes.
class NoMemory final : public Memory {
public:
    void* Resize(void* block, size_t, size_t newSize) override {
        if (newSize == 0) std::free(block);
        return nullptr;
    }
};

struct Outcome {
    int exit = -1;
    std::string out, err;
    std::vector<std::string> left;
};

// The program in dir with these options, its report in a file and no
// terminal.
Outcome RunIn(const TempDir& dir, const Options& options, bool lendMemory) {
    char outPath[] = "/tmp/kova-engines-out-XXXXXX", errPath[] = "/tmp/kova-engines-err-XXXXXX";
    const int out = mkstemp(outPath), err = mkstemp(errPath);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal: console text goes to standard error
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        setenv("TZ", "UTC", 1);
        std::setlocale(LC_ALL, "C.UTF-8");
        static HostPlatform platform(options, OwnExecutable{});
        static HostMemory memory;
        static NoMemory none;
        static PreviewMarks marks;
        RunKova(platform, lendMemory ? static_cast<Memory*>(&memory) : &none, marks);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome o;
    o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    o.out = ReadAll(out);
    o.err = ReadAll(err);
    close(out);
    close(err);
    unlink(outPath);
    unlink(errPath);
    o.left = dir.Names();
    // Each run has a directory of its own.
    for (std::string* text : {&o.out, &o.err})
        for (size_t at = text->find(dir.path()); at != std::string::npos; at = text->find(dir.path()))
            text->replace(at, dir.path().size(), "DIR");
    return o;
}

// Groups of one and of several files, names whose order is not the
// stamps', and what the scans leave out: a hidden file, a directory, a
// read-only file, two names of one file.
void Fill(const TempDir& dir) {
    const char* names[] = {"q.log", "a.log", "m.txt", "b.log", "z.dat", "c.txt", "k.log", "d.dat", "y.log", "e.txt"};
    for (int i = 0; i < 10; ++i) dir.File(names[i], 100 + 1000 * static_cast<size_t>(i), Utc(2000 + i % 4, 1, 1 + i % 3));
    dir.File(".hidden", 10, Utc(1990, 1, 1));
    dir.File("ro.log", 10, Utc(1991, 1, 1), 0444);
    mkdir((dir / "sub").c_str(), 0755);
    mkdir((dir / "sub/day").c_str(), 0755);
    dir.File("sub/day/inner.log", 3000, Utc(1999, 6, 1));  // in a group with names above it
    dir.File("sub/day/last.txt", 700, Utc(2003, 1, 3));
    dir.File("linked", 5000, Utc(1999, 6, 1));
    link((dir / "linked").c_str(), (dir / "other-name").c_str());
}

Options Tree(Options o) {
    o.rules.recursive = true;
    return o;
}

Options With(std::vector<std::string> parameters, bool dryRun = false, bool json = false, uint64_t keepNewest = 0) {
    Options o;
    o.parameters = std::move(parameters);
    o.dryRun = dryRun;
    o.json = json;
    o.rules.keepNewest = keepNewest;
    return o;
}

TEST(HostEngines, ThePassesReportAndEraseExactlyAsTheIndexedWalk) {
    struct Case {
        const char* what;
        Options (*options)(const std::string& bytes, const std::string& file);
        const char* locked = nullptr;  // a file another process holds a lock on during the run
    };
    // bytes: a target that takes several groups; file: a file that
    // needs as much.
    const std::vector<Case> cases = {
        {"preview of all", [](auto& b, auto&) { return With({"%" + b}); }},
        {"preview with a mask", [](auto& b, auto&) { return With({"%" + b, "+*.log"}); }},
        {"erase until free", [](auto& b, auto&) { return With({"#" + b}); }},
        {"erase the oldest group", [](auto&, auto&) { return With({"!"}); }},
        {"list every group", [](auto&, auto&) { return With({"?"}); }},
        {"make room for a file", [](auto&, auto& f) { return With({"$" + f}); }},
        {"preview room for a file", [](auto&, auto& f) { return With({"&" + f}); }},
        {"a dry run", [](auto&, auto&) { return With({"!"}, true); }},
        {"JSON", [](auto& b, auto&) { return With({"%" + b}, false, true); }},
        {"keep the newest", [](auto& b, auto&) { return With({"#" + b}, false, false, 3); }},
        {"erase until free, one file held under a lock", [](auto& b, auto&) { return With({"#" + b}); }, "q.log"},
        {"the oldest group held under a lock", [](auto&, auto&) { return With({"!"}); }, "linked"},
        {"a size cap and free inodes, whole groups",
         [](auto&, auto&) {
             Options o = With({});
             o.limits = {.maxSize = "20K", .freeInodes = "1", .wholeGroups = true};
             return o;
         }},
        {"a size cap the brake stops before a group",
         [](auto&, auto&) {
             Options o = With({});
             o.limits = {.maxSize = "12K", .maxDelete = "2", .wholeGroups = true};
             return o;
         }},
        {"a preview of an age with a brake",
         [](auto&, auto&) {
             Options o = With({"+*.log"}, true);
             o.limits = {.olderThan = "1d", .maxDelete = "3"};
             return o;
         }},
        {"a tree: preview of all", [](auto& b, auto&) { return Tree(With({"%" + b})); }},
        {"a tree: erase until free", [](auto& b, auto&) { return Tree(With({"#" + b})); }},
        {"a tree: erase until free, a file below held under a lock", [](auto& b, auto&) { return Tree(With({"#" + b})); },
         "sub/day/inner.log"},
        {"a tree: list every group", [](auto&, auto&) { return Tree(With({"?"})); }},
        {"a tree: JSON", [](auto& b, auto&) { return Tree(With({"%" + b}, false, true)); }},
    };
    TempDir outside;
    outside.File("needed", 0, Utc(2020, 1, 1));
    for (const Case& c : cases) {
        Outcome both[2];
        for (const bool lend : {true, false}) {
            TempDir dir(1 << 20);
            if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
            Fill(dir);
            const long long needed = hosttest::FiguresOf(dir.path()).free + 20000;
            const std::string file = outside / "needed";
            ASSERT_EQ(truncate(file.c_str(), needed), 0);
            const int held = c.locked == nullptr ? -1 : open((dir / c.locked).c_str(), O_RDONLY);
            ASSERT_TRUE(held < 0 || flock(held, LOCK_EX) == 0);
            both[lend ? 0 : 1] = RunIn(dir, c.options(std::to_string(needed), file), lend);
            if (held >= 0) close(held);
        }
        const Outcome &indexed = both[0], &passes = both[1];
        EXPECT_NE(indexed.out.find("file(s)"), std::string::npos) << c.what << ": " << indexed.out << indexed.err;
        EXPECT_EQ(passes.exit, indexed.exit) << c.what;
        EXPECT_EQ(passes.out, indexed.out) << c.what;
        EXPECT_EQ(passes.err, indexed.err) << c.what;
        EXPECT_EQ(passes.left, indexed.left) << c.what;
        const bool tree = std::string(c.what).rfind("a tree", 0) == 0;
        const bool innerHeld = c.locked != nullptr && std::string(c.locked) == "sub/day/inner.log";
        EXPECT_EQ(indexed.out.find("sub/day/inner.log") != std::string::npos, tree && !innerHeld)
            << c.what << indexed.out;
        const bool saysKeptOut = indexed.out.find(">>> Kept out at their turn: ") != std::string::npos;
        EXPECT_EQ(saysKeptOut, c.locked != nullptr) << c.what << ": " << indexed.out;
    }
}

// Stamps at both ends of what a file system can hold are ordinary to the
// engines: the oldest and the newest group each take part, and a preview
// of all lists every file with either engine.
TEST(HostEngines, StampsAtTheEndsOfTimeTakePart) {
    for (const char* mode : {"?", "%1048576"}) {  // the whole disk: every file
        Outcome both[2];
        for (const bool lend : {true, false}) {
            TempDir dir(1 << 20);
            if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
            dir.File("first", 10, std::numeric_limits<time_t>::min());
            dir.File("middle", 10, Utc(2000, 1, 1));
            dir.File("last", 10, std::numeric_limits<time_t>::max());
            both[lend ? 0 : 1] = RunIn(dir, With({mode}), lend);
        }
        const Outcome &indexed = both[0], &passes = both[1];
        for (const char* name : {" first ", " middle ", " last "})
            EXPECT_NE(indexed.out.find(name), std::string::npos) << mode << ": " << name << indexed.out;
        EXPECT_LT(indexed.out.find(" first "), indexed.out.find(" last ")) << indexed.out;
        EXPECT_EQ(passes.exit, indexed.exit) << mode;
        EXPECT_EQ(passes.out, indexed.out) << mode;
    }
}

}  // namespace
}  // namespace kova::host
