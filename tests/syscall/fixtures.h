// The runs the system-call sweep makes: each a small real directory, made
// anew for every run on a tmpfs of its own (so that its free space is the
// same each time), the arguments, and where the report goes.
#ifndef KOVA_TESTS_SYSCALL_FIXTURES_H
#define KOVA_TESTS_SYSCALL_FIXTURES_H

#include <set>
#include <string>
#include <vector>

namespace kova::syscalltest {

enum class ReportTo { File, Pipe, Terminal };

struct Fixture {
    std::string name;
    // The arguments; "FREE+N" in one stands for the free bytes of the
    // fixture's file system, plus N, as a decimal number.
    std::vector<std::string> args;
    ReportTo to = ReportTo::File;
    bool json = false;  // the report is JSON Lines
    // On a terminal: keys typed again and again while the run lasts.
    std::string keys = {};
    int status = 0;       // how the clean run ends
    bool locked = false;  // another run holds the directory's lock meanwhile
};

// Every fixture of the sweep.
const std::vector<Fixture>& Fixtures();
const Fixture* FixtureNamed(const std::string& name);

// The files of every fixture, made in dir (a fresh, empty directory):
// dated groups, a hard-link pair, a read-only file, a large sparse file,
// and one more in a subdirectory.
void MakeFiles(const std::string& dir);

// The names the fixture's run may never erase, whatever fails: the
// read-only file, the hidden one, the subdirectory and its file, and in a
// "$" run the file it makes room for; in a recursive run ("-r") only the
// read-only and the hidden file.
std::set<std::string> UntouchableIn(const Fixture& f);

// The arguments with "FREE+N" put in for the free bytes of dir.
std::vector<std::string> ArgumentsIn(const Fixture& f, const std::string& dir);

// Every name under dir, those of subdirectories as "sub/name".
std::set<std::string> NamesUnder(const std::string& dir);

}  // namespace kova::syscalltest

#endif
