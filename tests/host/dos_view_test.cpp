// The rules that map Linux files to the DOS view, one table per rule.
#include "platform/host/dos_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/console_encoding.h"
#include "platform/host/host_paths.h"

namespace kova::host {
namespace {

// Stamps are local time: these tests fix the zone to UTC.
class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        saved_ = tz ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

std::string StampText(uint32_t packed) {
    const FileStamp s = UnpackStamp(packed);
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", s.Year, s.Month, s.Day, s.Hour, s.Min, s.Sec);
    return buf;
}

using DosStampTest = UtcZone;

TEST_F(DosStampTest, LocalTimeRoundedDownToTwoSecondsAndClampedTo1980Until2107) {
    struct Case {
        time_t t;
        const char* stamp;
    };
    const std::vector<Case> cases = {
        {978343201, "2001-01-01 10:00:00"},   // 10:00:01 rounds down
        {978343203, "2001-01-01 10:00:02"},
        {315532800, "1980-01-01 00:00:00"},   // the first DOS second
        {315532799, "1980-01-01 00:00:00"},   // 1979 counts as the start of 1980
        {0, "1980-01-01 00:00:00"},
        {-86400, "1980-01-01 00:00:00"},
        {4354819199, "2107-12-31 23:59:58"},  // the last DOS second
        {4354819200, "2107-12-31 23:59:58"},  // 2108 and later
        {253402300799, "2107-12-31 23:59:58"},
    };
    for (const Case& c : cases) EXPECT_EQ(StampText(DosStamp(c.t)), c.stamp) << c.t;
}

TEST_F(DosStampTest, FollowsTheTimeZone) {
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(StampText(DosStamp(978343201)), "2001-01-01 11:00:00");
}

TEST(DosAttributes, MapsKindsModesNamesAndDosAttrib) {
    struct Case {
        const char* what;
        FileKind kind;
        mode_t mode;
        std::string name;
        std::optional<uint8_t> dosAttrib;
        uint8_t attr;
    };
    const std::vector<Case> cases = {
        {"writable file", FileKind::Regular, 0644, "a.txt", {}, 0x20},
        {"owner-writable only", FileKind::Regular, 0200, "a.txt", {}, 0x20},
        {"no write bit", FileKind::Regular, 0444, "a.txt", {}, 0x21},
        {"dotfile", FileKind::Regular, 0644, ".profile", {}, 0x22},
        {"directory", FileKind::Directory, 0755, "sub", {}, 0x10},
        {"dot entries are plain directories", FileKind::Directory, 0755, "..", {}, 0x10},
        {"hidden directory", FileKind::Directory, 0755, ".git", {}, 0x12},
        {"link, fifo or device", FileKind::Other, 0777, "link", {}, 0x04},
        {"hidden by a Windows client", FileKind::Regular, 0644, "a", uint8_t{0x22}, 0x22},
        {"system by a Windows client", FileKind::Regular, 0644, "a", uint8_t{0x24}, 0x24},
        {"DOSATTRIB read-only bit not taken", FileKind::Regular, 0644, "a", uint8_t{0x21}, 0x20},
        {"backslash in the name", FileKind::Regular, 0644, "a\\b", {}, 0x24},
        {"colon in the name", FileKind::Regular, 0644, "c:d", {}, 0x24},
        {"control character in the name", FileKind::Regular, 0644, "a\nb", {}, 0x24},
        {"long name with blanks", FileKind::Regular, 0644, "a long name.tar.gz", {}, 0x20},
    };
    for (const Case& c : cases) {
        HostFacts f;
        f.kind = c.kind;
        f.mode = c.mode;
        f.name = c.name;
        f.dosAttrib = c.dosAttrib;
        EXPECT_EQ(DosAttributes(f), c.attr) << c.what;
    }
}

TEST(ParseDosAttrib, TakesTheTextFormWithOrWithoutSambaBlob) {
    const std::string samba("0x22\0\x04\x00\x04\x00", 9);
    EXPECT_EQ(ParseDosAttrib(samba.data(), samba.size()), uint8_t{0x22});
    EXPECT_EQ(ParseDosAttrib("0x6", 3), uint8_t{0x06});
    EXPECT_EQ(ParseDosAttrib("0X2a", 4), uint8_t{0x2A});
    EXPECT_EQ(ParseDosAttrib("0x", 2), std::nullopt);
    EXPECT_EQ(ParseDosAttrib("22", 2), std::nullopt);
    EXPECT_EQ(ParseDosAttrib("0xzz", 4), std::nullopt);
}

TEST(DosNumbers, SizesSpaceAndClusters) {
    EXPECT_EQ(DosSize(0), 0);
    EXPECT_EQ(DosSize(2147483647), 2147483647);
    EXPECT_EQ(DosSize(3LL << 30), 2147483647);
    EXPECT_EQ(DosSpace(1ULL << 40), 0x7FFF8000);
    EXPECT_EQ(DosSpace(1048576), 1048576);
    struct Case {
        unsigned long block;
        int sectors, bytes;
    };
    for (const Case& c : std::vector<Case>{{4096, 8, 512}, {512, 1, 512}, {32768, 64, 512},
                                           {65536, 64, 512}, {1048576, 64, 512}, {256, 1, 256}}) {
        const AllocationData a = DosAllocation(c.block);
        EXPECT_EQ(a.SectorsPerCluster, c.sectors) << c.block;
        EXPECT_EQ(a.BytesPerSector, c.bytes) << c.block;
    }
}

TEST(DosErrorOf, DeviceErrorsAre150AndMore) {
    EXPECT_EQ(DosErrorOf(ENOENT), 2);
    EXPECT_EQ(DosErrorOf(EACCES), 5);
    EXPECT_EQ(DosErrorOf(ETXTBSY), 5);
    EXPECT_EQ(DosErrorOf(EMFILE), 4);
    EXPECT_GE(DosErrorOf(EROFS), 150);
    EXPECT_GE(DosErrorOf(EIO), 150);
    EXPECT_GE(DosErrorOf(ENOSPC), 150);
}

TEST(DosNames, ProgramPathAndDirectoryText) {
    EXPECT_EQ(DosProgramPath("kova", "/usr/bin"), "Z:\\usr\\bin\\KOVA.EXE");
    EXPECT_EQ(DosProgramPath("./kova", "/home/u"), "Z:\\home\\u\\KOVA.EXE");
    EXPECT_EQ(DosProgramPath("/opt/x/clean", "/opt/x"), "Z:\\opt\\x\\CLEAN.EXE");
    EXPECT_EQ(DosProgramPath("kova.bin", "/"), "Z:\\KOVA.BIN");
    EXPECT_EQ(DosProgramPath("", "/"), "");
    EXPECT_EQ(DosDirectoryText("/"), "Z:\\");
    EXPECT_EQ(DosDirectoryText("/home/Me/Old Files"), "Z:\\home\\Me\\Old Files");
}

TEST(ParseDosPath, SlashesBackslashesAndTheDrive) {
    struct Case {
        const char* text;
        uint16_t error;
        bool absolute;
        std::vector<std::string> dirs;
        const char* leaf;
    };
    const std::vector<Case> cases = {
        {"big.iso", 0, false, {}, "big.iso"},
        {"sub/big.iso", 0, false, {"sub"}, "big.iso"},
        {"sub\\deeper\\*.log", 0, false, {"sub", "deeper"}, "*.log"},
        {"/tmp/x", 0, true, {"tmp"}, "x"},
        {"Z:\\tmp\\x", 0, true, {"tmp"}, "x"},
        {"z:x", 0, false, {}, "x"},
        {"C:\\x", 15, false, {}, ""},
        {"dir/", 0, false, {"dir"}, ""},
        {"a//b", 0, false, {"a"}, "b"},
    };
    for (const Case& c : cases) {
        const DosPath p = ParseDosPath(c.text);
        EXPECT_EQ(p.error, c.error) << c.text;
        if (c.error != 0) continue;
        EXPECT_EQ(p.absolute, c.absolute) << c.text;
        EXPECT_EQ(p.directories, c.dirs) << c.text;
        EXPECT_EQ(p.leaf, c.leaf) << c.text;
    }
}

TEST(ConsoleEncoding, HelpBoxInUtf8AndAsAsciiLookAlikes) {
    const ConsoleEncoding utf8("UTF-8");
    EXPECT_EQ(utf8.Bytes(0xC9), "\u2554");  // ╔
    EXPECT_EQ(utf8.Bytes(0xCD), "\u2550");  // ═
    EXPECT_EQ(utf8.Bytes(0xBA), "\u2551");  // ║
    EXPECT_EQ(utf8.Bytes('A'), "A");
    EXPECT_EQ(utf8.Bytes('\r'), "\r");
    const ConsoleEncoding ascii("ANSI_X3.4-1968");
    EXPECT_EQ(ascii.Bytes(0xC9), "+");
    EXPECT_EQ(ascii.Bytes(0xCD), "=");
    EXPECT_EQ(ascii.Bytes(0xBA), "|");
    const ConsoleEncoding latin1("ISO-8859-1");
    EXPECT_EQ(latin1.Bytes(0x82), "\xE9");  // é
}

}  // namespace
}  // namespace kova::host
