// The file services on a real directory, in process: the file acted on
// must be the file listed, attribute writes leave the disk alone, the
// running program shows as KOVA.EXE, device errors give 150 and more.
#include "platform/host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace kova::host {
namespace {

using hosttest::TempDir;
using hosttest::Utc;

HostFiles FilesOf(const TempDir& dir, dev_t ownDev = 0, ino_t ownIno = 0) {
    return HostFiles(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), ownDev, ownIno);
}

std::vector<std::string> Scan(HostFiles& files, const char* pattern, uint8_t mask) {
    std::vector<std::string> names;
    SearchEntry e;
    files.FindFirstEntry(pattern, mask, e);
    while (files.LastDosError() == kDosOk) {
        names.emplace_back(e.Name.data, e.Name.len);
        files.FindNextEntry(e);
    }
    return names;
}

struct Change {
    const char* what;
    std::function<void(const TempDir&)> apply;
};

TEST(HostFiles, AFileChangedSinceItWasListedIsNeitherOpenedNorErased) {
    const std::vector<Change> changes = {
        {"time changed", [](const TempDir& d) { d.File("old.txt", 100, Utc(1999, 1, 1)); }},
        {"size changed", [](const TempDir& d) { d.File("old.txt", 101, Utc(1990, 1, 1)); }},
        {"another file under the name",
         [](const TempDir& d) {
             d.File("other", 100, Utc(1990, 1, 1));
             std::rename((d / "other").c_str(), (d / "old.txt").c_str());
         }},
        {"made read-only", [](const TempDir& d) { chmod((d / "old.txt").c_str(), 0444); }},
    };
    for (const Change& c : changes) {
        TempDir dir;
        dir.File("old.txt", 100, Utc(1990, 1, 1));
        HostFiles files = FilesOf(dir);
        ASSERT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles), std::vector<std::string>{"old.txt"});
        c.apply(dir);
        const FileHandle h = files.OpenExisting("old.txt");
        EXPECT_EQ(h, kNoFile) << c.what;
        EXPECT_NE(files.TakeIoResult(), kDosOk) << c.what;
        files.EraseFile("old.txt");
        EXPECT_NE(files.TakeIoResult(), kDosOk) << c.what;
        EXPECT_TRUE(dir.Exists("old.txt")) << c.what;
    }
}

TEST(HostFiles, AnUnchangedFileIsOpenedAndErasedThroughTheScannedDirectory) {
    TempDir dir;
    dir.File("old.txt", 100, Utc(1990, 1, 1));
    HostFiles files = FilesOf(dir);
    Scan(files, "*.*", kMaskOrdinaryFiles);
    // The directory is reached through its handle, even after a rename.
    const std::string moved = dir.path() + "-moved";
    ASSERT_EQ(std::rename(dir.path().c_str(), moved.c_str()), 0);
    const FileHandle h = files.OpenExisting("old.txt");
    ASSERT_NE(h, kNoFile);
    EXPECT_EQ(files.FileSizeOf(h), 100);
    files.CloseFile(h);
    files.EraseFile("old.txt");
    EXPECT_EQ(files.TakeIoResult(), kDosOk);
    struct stat st {};
    EXPECT_NE(lstat((moved + "/old.txt").c_str(), &st), 0);
    std::rename(moved.c_str(), dir.path().c_str());
    // Erased files leave later scans.
    EXPECT_TRUE(Scan(files, "*.*", kMaskOrdinaryFiles).empty());
}

TEST(HostFiles, AttributeWritesLeaveTheDiskAlone) {
    TempDir dir;
    dir.File("a.txt", 10, Utc(1990, 1, 1));
    struct stat before {};
    lstat((dir / "a.txt").c_str(), &before);
    HostFiles files = FilesOf(dir);
    EXPECT_EQ(files.GetAttributes("a.txt"), kAttrArchive);  // set for the run, as DOS does
    files.SetAttributes("a.txt", 0);
    EXPECT_EQ(files.LastDosError(), kDosOk);
    EXPECT_EQ(files.GetAttributes("a.txt"), 0);
    files.SetAttributes("a.txt", kAttrArchive | kAttrHidden);
    EXPECT_EQ(files.GetAttributes("a.txt"), kAttrArchive | kAttrHidden);
    struct stat after {};
    lstat((dir / "a.txt").c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    // The bit the scans return is the one in memory.
    SearchEntry e;
    files.FindFirstEntry("a.txt", kMaskEveryEntry, e);
    EXPECT_EQ(e.Attr, kAttrArchive | kAttrHidden);
}

TEST(HostFiles, TheRunningProgramShowsAsKovaExeAndOpensForReading) {
    TempDir dir;
    dir.File("prog", 4000, Utc(1985, 1, 1), 0555);
    dir.File("zeta", 1, Utc(1990, 1, 1));
    struct stat st {};
    lstat((dir / "prog").c_str(), &st);
    HostFiles files = FilesOf(dir, st.st_dev, st.st_ino);
    EXPECT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles), (std::vector<std::string>{"KOVA.EXE", "zeta"}));
    const Text own = Text(("Z:" + dir.path() + "/KOVA.EXE").c_str());
    const FileHandle h = files.OpenExisting(own);
    ASSERT_NE(h, kNoFile);
    EXPECT_EQ(files.FileSizeOf(h), 4000);
    files.CloseFile(h);
    EXPECT_EQ(files.TakeIoResult(), kDosOk);
    files.EraseFile("KOVA.EXE");
    EXPECT_NE(files.TakeIoResult(), kDosOk);
    EXPECT_TRUE(dir.Exists("prog"));
}

TEST(HostFiles, WildcardsMatchAtTheLastDotWithoutRegardToCase) {
    TempDir dir;
    for (const char* n : {"Notes.TXT", "archive.tar.gz", "README", "b.txt.bak"}) dir.File(n, 1, Utc(1990, 1, 1));
    HostFiles files = FilesOf(dir);
    EXPECT_EQ(Scan(files, "*.txt", kMaskOrdinaryFiles), std::vector<std::string>{"Notes.TXT"});
    EXPECT_EQ(Scan(files, "*.gz", kMaskOrdinaryFiles), std::vector<std::string>{"archive.tar.gz"});
    EXPECT_EQ(Scan(files, "*", kMaskOrdinaryFiles), std::vector<std::string>{"README"});
    EXPECT_EQ(Scan(files, "*.*", kMaskOrdinaryFiles).size(), 4u);
}

TEST(HostFiles, DeviceErrorsGiveCodesOf150AndMore) {
    TempDir dir(1 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.File("a.txt", 10, Utc(1990, 1, 1));
    ASSERT_EQ(mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    HostFiles files = FilesOf(dir);
    Scan(files, "*.*", kMaskOrdinaryFiles);
    EXPECT_EQ(files.OpenExisting("a.txt"), kNoFile);
    EXPECT_GE(files.TakeIoResult(), 150);
    files.EraseFile("a.txt");
    EXPECT_GE(files.TakeIoResult(), 150);
    mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT, nullptr);
}

}  // namespace
}  // namespace kova::host
