// kova on real file systems of real sizes: the summary against statvfs on a
// large disk, a target file far above 2 GiB, a tmpfs of a few GiB whose free
// space is set with fallocate, a group larger than a 16-bit count, and
// btrfs and XFS images whose files share blocks (reflinks, a snapshot).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "numbered.h"

namespace kova::hosttest {
namespace {

using tests::Numbered;

using Names = std::vector<std::string>;
constexpr long long kMiB = 1LL << 20, kGiB = 1LL << 30;

// The number that follows head in the text, -1 when head is not there.
long long NumberAfter(const std::string& text, const std::string& head) {
    const size_t at = text.find(head);
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + head.size()));
}

long long AvailableMemory() {
    std::ifstream info("/proc/meminfo");
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("MemAvailable:", 0) == 0) return NumberAfter(line, "MemAvailable:") * 1024;  // in kB
    return 0;
}

// A file whose blocks are all allocated, without writing them.
void Allocated(const TempDir& dir, const std::string& name, long long bytes, time_t mtime) {
    const int fd = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(posix_fallocate(fd, 0, bytes), 0) << name;
    close(fd);
    const timespec t[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, (dir / name).c_str(), t, 0);
}

long long FreeBytes(const std::string& path) {
    struct statvfs v {};
    statvfs(path.c_str(), &v);
    return static_cast<long long>(v.f_bavail) * static_cast<long long>(v.f_frsize);
}

TEST(HostDisk, TheSummaryShowsTheDiskAsStatvfsDoesWithoutACap) {
    TempDir dir;  // on the disk that holds /tmp
    dir.File("a", 10, Utc(1990, 1, 1));
    struct statvfs v {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &v), 0);
    const long long total = static_cast<long long>(v.f_blocks) * static_cast<long long>(v.f_frsize);
    if (total <= 4 * kGiB) GTEST_SKIP() << "the disk of /tmp holds no more than 4 GiB";
    const long cluster = FiguresOf(dir.path()).cluster;
    const long long before = FreeBytes(dir.path());
    const RunResult r = RunKova(dir.path(), {"%1"});  // stops at once: the space is there
    const long long after = FreeBytes(dir.path());
    EXPECT_EQ(r.exit, 2) << r.out;
    EXPECT_EQ(NumberAfter(r.out, MountPointOf(dir.path()) + " has "), total) << r.out;
    const long long free = NumberAfter(r.out, " bytes and ");
    // Others may write to the disk meanwhile: within what changed, and a
    // little more for what came and went between the two looks.
    const long long slack = 64 * kMiB;
    EXPECT_GE(free, std::min(before, after) / cluster * cluster - slack) << r.out;
    EXPECT_LE(free, std::max(before, after) + slack) << r.out;
    EXPECT_EQ(free % cluster, 0);
    EXPECT_EQ(NumberAfter(r.out, ">>> kova could free up to "), free + cluster) << r.out;
}

TEST(HostDisk, RoomForAFileOfFiveGiBThatIsThereAlreadyErasesNothing) {
    TempDir dir;
    if (FreeBytes(dir.path()) <= 6 * kGiB) GTEST_SKIP() << "the disk of /tmp has less than 6 GiB free";
    dir.File("old.log", 10, Utc(1990, 1, 1));
    dir.File("new.log", 10, Utc(2000, 1, 1));
    ASSERT_EQ(system(("truncate -s 5G " + (dir / "big5g.bin")).c_str()), 0);  // sparse: takes nothing
    for (const char* mode : {"$big5g.bin", "&big5g.bin"}) {
        const RunResult r = RunKova(dir.path(), {mode});
        EXPECT_EQ(r.exit, 2) << mode << "\n" << r.out;
        EXPECT_NE(r.out.find(">>> 0 bytes must be freed to have 5368709120 free.\n"), std::string::npos) << r.out;
        EXPECT_EQ(dir.Names(), (Names{"big5g.bin", "new.log", "old.log"}));
    }
}

TEST(HostDisk, AHashTargetInGiBErasesExactlyTheOldestFilesItNeeds) {
    constexpr long long kSize = 4 * kGiB, kFile = 256 * kMiB;
    if (AvailableMemory() < kSize) GTEST_SKIP() << "the machine lacks the memory for a tmpfs of 4 GiB";
    TempDir dir(static_cast<unsigned long>(kSize));
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // Six files of 256 MiB, oldest first, and elsewhere a filler that
    // leaves 100 MiB less than 2 GiB free: 3 GiB then needs five files
    // (four free 1 GiB, 100 MiB short).
    Names files;
    for (int i = 0; i < 6; ++i) {
        files.push_back("dump" + std::to_string(i) + ".bin");
        Allocated(dir, files.back(), kFile, Utc(2001 + i, 1, 1));
    }
    ASSERT_EQ(mkdir((dir / "other").c_str(), 0755), 0);
    const long long fill = FreeBytes(dir.path()) - (2 * kGiB - 100 * kMiB);
    Allocated(dir, "other/filler", fill, Utc(1980, 6, 1));
    const long long free = FreeBytes(dir.path());
    ASSERT_EQ(free, 2 * kGiB - 100 * kMiB);

    const RunResult preview = RunKova(dir.path(), {"%3g"});
    EXPECT_EQ(preview.exit, 0) << preview.out;
    EXPECT_NE(preview.out.find(">>> " + std::to_string(3 * kGiB - free) + " bytes must be freed to have 3221225472 free.\n"),
              std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find(">>> 5 file(s) could have been deleted [0]."), std::string::npos);
    EXPECT_EQ(FreeBytes(dir.path()), free);

    const RunResult r = RunKova(dir.path(), {"#3G"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find(">>> " + std::to_string(5 * kFile) + " bytes have been freed.\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(">>> 5 file(s) deleted [0]."), std::string::npos);
    EXPECT_EQ(dir.Names(), (Names{"dump5.bin", "other"}));
    EXPECT_GE(FreeBytes(dir.path()), 3 * kGiB);
    // Now the space is there: nothing more goes.
    EXPECT_EQ(RunKova(dir.path(), {"#3G"}).exit, 2);
    EXPECT_EQ(dir.Names(), (Names{"dump5.bin", "other"}));
}

TEST(HostDisk, AGroupOfMoreThan32767FilesIsErasedWhole) {
    TempDir dir(64 << 20);
    if (!dir.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    constexpr int kFiles = 40000;
    const time_t stamp = Utc(1999, 1, 1);
    const timespec t[2] = {{stamp, 0}, {stamp, 0}};
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d", i);
        const int fd = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        futimens(fd, t);
        close(fd);
    }
    dir.File("newer", 10, Utc(2000, 1, 1));
    const RunResult r = RunKova(dir.path(), {"!"});
    EXPECT_EQ(r.exit, 0);
    const std::string tail = ">>> " + std::to_string(kFiles) + " file(s) deleted [0].\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(dir.Names(), Names{"newer"});
}

TEST(HostDisk, APreviewOnOverlayfsCopiesNothingUpAndStillSeesTheFiles) {
    TempDir lower;
    TempDir upperFs(1 << 20);  // overlayfs reports the space of its upper layer
    if (!upperFs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    for (int i = 1; i <= 3; ++i) {
        std::ofstream(lower / Numbered("f", i)) << std::string(300000, 'x');
        const timespec t[2] = {{Utc(2000 + i, 1, 1), 0}, {Utc(2000 + i, 1, 1), 0}};
        utimensat(AT_FDCWD, (lower / Numbered("f", i)).c_str(), t, 0);
    }
    ASSERT_EQ(mkdir((upperFs / "upper").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((upperFs / "work").c_str(), 0755), 0);
    TempDir merged;
    const std::string options =
        "lowerdir=" + lower.path() + ",upperdir=" + (upperFs / "upper") + ",workdir=" + (upperFs / "work");
    if (mount("overlay", merged.path().c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount an overlay here";
    // The upper layer's tmpfs is all free: a preview of "!" shows the
    // oldest file of the lower layer (a target could ask for no more than
    // is free already).
    const RunResult r = RunKova(merged.path(), {"-n", "!"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find(" - f1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">>> 1 file(s) could have been deleted [0]."), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(upperFs / "upper")) << "a file was copied up";
    umount2(merged.path().c_str(), MNT_DETACH);
}

// A file system of its own on a loop file: made with the command (the
// image's path after it), mounted on a fresh directory, gone at the end.
// Mounted() is false, with why in Missing(), where the tools or the
// kernel module are not there.
class LoopFileSystem {
public:
    LoopFileSystem(const std::string& type, const std::string& mkfs, long long bytes) {
        image_ = work_ / "image";
        if (std::system(("command -v " + mkfs.substr(0, mkfs.find(' ')) + " >/dev/null 2>&1").c_str()) != 0) {
            missing_ = "no " + mkfs.substr(0, mkfs.find(' '));
            return;
        }
        std::ofstream(image_).close();
        if (truncate(image_.c_str(), bytes) != 0) return;
        if (std::system((mkfs + " " + image_ + " >/dev/null 2>&1").c_str()) != 0) {
            missing_ = mkfs + " failed";
            return;
        }
        if (std::system(("mount -t " + type + " -o loop " + image_ + " " + mount_.path() + " 2>/dev/null").c_str()) !=
            0) {
            missing_ = "cannot mount " + type + " from a loop file (needs root, loop devices and the module)";
            return;
        }
        mounted_ = true;
    }
    ~LoopFileSystem() {
        if (mounted_) umount2(mount_.path().c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Missing() const { return missing_; }
    const std::string& path() const { return mount_.path(); }
    std::string operator/(const std::string& name) const { return mount_ / name; }

private:
    TempDir work_;
    TempDir mount_;
    std::string image_;
    bool mounted_ = false;
    std::string missing_ = "cannot make the image";
};

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void Dated(const std::string& path, time_t mtime) {
    const timespec t[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// A file of random bytes (nothing a file system could share or compress).
void RandomFile(const std::string& path, long long bytes, time_t mtime) {
    std::mt19937_64 random(static_cast<uint64_t>(bytes) ^ std::hash<std::string>{}(path));
    std::string data(static_cast<size_t>(bytes), '\0');
    for (char& c : data) c = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << data;
    Dated(path, mtime);
}

// Where files share blocks, erasing one frees only what no other holds:
// a reflinked copy counts as nothing in the figures and the listing, the
// summary says how much is shared, and a run that erases shared files asks
// the disk after each group, so it stops once the disk says the target
// holds (the second copy freed what the first could not) instead of
// going on to erase more.
void ExpectSharedBlocksCountAsNothing(const LoopFileSystem& fs) {
    constexpr long long kCopy = 4 * kMiB, kOther = 256 * 1024;
    const std::string dir = fs / "d";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    RandomFile(dir + "/a.iso", kCopy, Utc(2000, 1, 1));
    ASSERT_TRUE(Shell("cp --reflink=always '" + dir + "/a.iso' '" + dir + "/b.iso'")) << "no reflink copy";
    Dated(dir + "/b.iso", Utc(2001, 1, 1));
    RandomFile(dir + "/c.log", kOther, Utc(2002, 1, 1));
    RandomFile(dir + "/new.log", kOther, Utc(2020, 1, 1));
    ASSERT_TRUE(Shell("sync -f '" + dir + "'"));
    const RunResult list = RunKova(dir, {"?"});
    EXPECT_EQ(list.exit, 0) << list.out;
    EXPECT_NE(list.out.find(" - a.iso 0 0 "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" - b.iso 0 0 "), std::string::npos) << list.out;
    // What the directory uses is what du counts; what may go leaves the
    // shared blocks out.
    EXPECT_EQ(NumberAfter(list.out, "uses "), 2 * kCopy + 2 * kOther) << list.out;
    EXPECT_EQ(NumberAfter(list.out, "bytes,\n>>> "), 2 * kOther) << list.out;
    const RunResult json = RunKova(dir, {"--json", "?"});
    const long long shared = NumberAfter(json.out, "\"shared_bytes\":");
    EXPECT_GE(shared, 2 * kCopy) << json.out;
    EXPECT_NE(list.out.find(">>> " + std::to_string(shared) +
                            " bytes of these files are shared with other files and count as nothing until every "
                            "copy is gone.\n"),
              std::string::npos)
        << list.out;
    // The target lies within the unshared files' count, and the shared
    // pair alone meets it on the disk: c.log and new.log stay.
    const long long asked = FreeBytes(dir) + kOther / 2;
    const RunResult run = RunKova(dir, {"#" + std::to_string(asked)});
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.iso")) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.iso")) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/c.log")) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/new.log")) << run.out;
    EXPECT_GE(FreeBytes(dir), asked);
    // What came back is what the disk says, not the copies' count of 0.
    const size_t freedLine = run.out.find(" bytes have been freed.");
    ASSERT_NE(freedLine, std::string::npos) << run.out;
    EXPECT_GE(std::stoll(run.out.substr(run.out.rfind(">>> ", freedLine) + 4)), kOther / 2) << run.out;
}

TEST(HostDisk, OnBtrfsReflinkedCopiesAndASnapshotFreeNothingUntilTheLastCopyGoes) {
    LoopFileSystem fs("btrfs", "mkfs.btrfs -q", 256 * kMiB);
    if (!fs.Mounted()) GTEST_SKIP() << fs.Missing();
    ExpectSharedBlocksCountAsNothing(fs);
    // A snapshot shares every block of the files it was taken of.
    ASSERT_TRUE(Shell("btrfs subvolume create '" + (fs / "vol") + "'"));
    RandomFile(fs / "vol/kept.bin", kMiB, Utc(2000, 1, 1));
    ASSERT_TRUE(Shell("btrfs subvolume snapshot '" + (fs / "vol") + "' '" + (fs / "snap") + "'"));
    Shell("sync -f '" + (fs / "vol") + "'");
    const RunResult r = RunKova(fs / "vol", {"?"});
    EXPECT_NE(r.out.find(" - kept.bin 0 0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">>> 0 are erasable."), std::string::npos) << r.out;
}

TEST(HostDisk, OnXfsWithReflinksACopyFreesNothingUntilTheLastCopyGoes) {
    LoopFileSystem fs("xfs", "mkfs.xfs -q -m reflink=1", 320 * kMiB);
    if (!fs.Mounted()) GTEST_SKIP() << fs.Missing();
    ExpectSharedBlocksCountAsNothing(fs);
}

}  // namespace
}  // namespace kova::hosttest
