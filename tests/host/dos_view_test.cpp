// The pure rules of the Linux file services, one table per rule: the DOS
// view of a file, byte counts, argument paths and name patterns, the
// unlink rule and the line a run ends with.
#include "platform/linux/files/dos_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/linux/files/host_paths.h"
#include "platform/linux/files/local_time.h"
#include "platform/linux/files/unlink_rule.h"
#include "platform/hosted/run/run_notice.h"
#include "platform/linux/terminal/console_encoding.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

// Stamps are local time: these tests fix the zone to UTC.
class UtcZone : public ::testing::Test {
protected:
    // Keeps the caller's TZ so TearDown can put it back. The value is copied into a string because
    // the pointer from getenv may go stale once setenv replaces the variable.
    void SetUp() override {
        const char* tz = getenv("TZ");
        saved_ = tz ? tz : "";
        // An unset TZ and an empty one mean different zones to the C library, so saved_ alone
        // could not say which to restore.
        had_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // localtime_r need not reread TZ by itself; without tzset a zone used earlier in the
        // process could stay in force.
        tzset();
    }
    // Runs after a failed expectation too, so a test may set another TZ in its body, as the New
    // York one does, and leave the cleanup to this.
    void TearDown() override {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

// Renders a stamp for comparison as one string. A year before 0 comes out with a leading "-",
// which the test of the smallest time relies on.
std::string StampText(const FileStamp& s) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(s.Year), s.Month, s.Day, s.Hour,
             s.Min, s.Sec);
    return buf;
}

using LocalFieldsTest = UtcZone;

TEST_F(LocalFieldsTest, EverySecondOfEveryYearAsLocaltimeShowsIt) {
    struct Case {
        int64_t t;
        const char* stamp;
    };
    // The pairs sit on either side of an edge: the epoch, the turn of 2001, and 2147483647 with
    // its successor, where a signed 32-bit time would wrap.
    const std::vector<Case> cases = {
        {-1, "1969-12-31 23:59:59"},
        {0, "1970-01-01 00:00:00"},
        {1, "1970-01-01 00:00:01"},
        {978307199, "2000-12-31 23:59:59"},
        {978307201, "2001-01-01 00:00:01"},
        {2147483647, "2038-01-19 03:14:07"},
        {2147483648, "2038-01-19 03:14:08"},
        {7258118400, "2200-01-01 00:00:00"},
        {-2208988800, "1900-01-01 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(StampText(LocalFields(c.t)), c.stamp) << c.t;
    // Past what localtime_r can show: the nearest it can, never a crash.
    const FileStamp huge = LocalFields(std::numeric_limits<int64_t>::max());
    // The largest int64_t is some 292 billion years of seconds, more than the int tm_year can
    // hold. The bounds are therefore loose: a year beyond a billion, and its last month. The field
    // is read directly because StampText narrows the year to int.
    EXPECT_GT(huge.Year, 1000000000);
    EXPECT_EQ(huge.Month, 12);
    EXPECT_EQ(StampText(LocalFields(std::numeric_limits<int64_t>::min())).substr(0, 1), "-");
}

TEST_F(LocalFieldsTest, FollowsTheTimeZoneAcrossTheFallBackHour) {
    setenv("TZ", "America/New_York", 1);
    // The fixture has already loaded UTC, so the new zone needs its own tzset.
    tzset();
    // 2024-11-03: 01:50 EDT (05:50 UTC) and, an hour later, 01:10 EST (06:10 UTC).
    EXPECT_EQ(StampText(LocalFields(1730613000)), "2024-11-03 01:50:00");
    // 1200 seconds after the first stamp the clock reads 40 minutes less, since the offset went
    // from -4 to -5 hours at 06:00 UTC. An offset kept from the first call would give 02:10.
    EXPECT_EQ(StampText(LocalFields(1730614200)), "2024-11-03 01:10:00");
}

// The expected bytes are sums of the DOS attribute bits: 0x01 read-only, 0x02 hidden, 0x04 system,
// 0x10 directory, 0x20 archive. A dotfile is thus 0x20 + 0x02 = 0x22 and ".git" 0x10 + 0x02 =
// 0x12, while ".." stays at 0x10 despite its dot.
TEST(DosAttributes, MapsKindsModesAndDotNames) {
    struct Case {
        const char* what;
        FileKind kind;
        mode_t mode;
        std::string name;
        uint8_t attr;
    };
    const std::vector<Case> cases = {
        {"writable file", FileKind::Regular, 0644, "a.txt", 0x20},
        {"owner-writable only", FileKind::Regular, 0200, "a.txt", 0x20},
        {"no write bit", FileKind::Regular, 0444, "a.txt", 0x21},
        {"dotfile", FileKind::Regular, 0644, ".profile", 0x22},
        {"directory", FileKind::Directory, 0755, "sub", 0x10},
        {"dot entries are plain directories", FileKind::Directory, 0755, "..", 0x10},
        {"hidden directory", FileKind::Directory, 0755, ".git", 0x12},
        {"symbolic link", FileKind::SymbolicLink, 0777, "link", 0x04},
        {"fifo or device", FileKind::Other, 0644, "fifo", 0x04},
        {"backslash in the name", FileKind::Regular, 0644, "a\\b", 0x20},
        {"colons in the name", FileKind::Regular, 0644, "db-2024-01-01T03:00:00.sql.gz", 0x20},
        {"control character in the name", FileKind::Regular, 0644, "a\nb", 0x20},
        {"a dot inside is no dot name", FileKind::Regular, 0644, "a.", 0x20},
        {"long name with blanks", FileKind::Regular, 0644, "a long name.tar.gz", 0x20},
    };
    for (const Case& c : cases) EXPECT_EQ(DosAttributes(c.kind, c.mode, c.name), c.attr) << c.what;
}

// Blocks are the 512-byte units of st_blocks whatever the file system's own block size: 8 give
// 4096 bytes, and 5 << 21 give 5 GiB. The count that would overflow is held at the largest
// multiple of 512 an int64_t can hold.
TEST(ByteCounts, ErasingGivesBackAllocatedBlocksOfASingleLink) {
    struct Case {
        const char* what;
        FileKind kind;
        uint64_t blocks;
        uint32_t links;
        int64_t bytes;
    };
    const std::vector<Case> cases = {
        {"one link", FileKind::Regular, 8, 1, 4096},
        {"empty", FileKind::Regular, 0, 1, 0},
        {"sparse: only what it holds", FileKind::Regular, 8, 1, 4096},
        {"a second hard link frees nothing", FileKind::Regular, 8, 2, 0},
        {"above 4 GiB", FileKind::Regular, uint64_t{5} << 21, 1, int64_t{5} << 30},
        {"directory", FileKind::Directory, 8, 2, 0},
        {"link", FileKind::SymbolicLink, 8, 1, 0},
        {"absurd block count stops short of overflow", FileKind::Regular, ~uint64_t{0}, 1,
         std::numeric_limits<int64_t>::max() / 512 * 512},
    };
    for (const Case& c : cases) EXPECT_EQ(ErasableBytes(c.kind, c.blocks, c.links), c.bytes) << c.what;
    // ToByteCount clamps to the range of its result type and never goes below zero: 3 GiB becomes
    // the largest int32_t rather than a negative number.
    EXPECT_EQ(ToByteCount<int32_t>(3LL << 30), 2147483647);
    EXPECT_EQ(ToByteCount<int32_t>(-5LL), 0);
    EXPECT_EQ(ToByteCount<int64_t>(5LL << 30), 5LL << 30);
    EXPECT_EQ(ToByteCount<int64_t>(~0ULL), std::numeric_limits<int64_t>::max());
}

// A block is cut into 512-byte sectors, at most 64 to a cluster. 32768 / 512 = 64 just fits; 65536
// would need 128 and is held at 64. A block smaller than 512 becomes a single sector of its own
// size.
TEST(DosNumbers, Clusters) {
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
    // For these three only the range matters here; the UnlinkRule table expects exactly 150 for a
    // read-only file system.
    EXPECT_GE(DosErrorOf(EROFS), 150);
    EXPECT_GE(DosErrorOf(EIO), 150);
    EXPECT_GE(DosErrorOf(ENOSPC), 150);
}

// The split is at the last slash, which belongs to neither part, so "a//b" gives "a/" and "b". The
// root is the exception: "/x" keeps "/" as its directory, since an empty one would read as no
// directory at all.
TEST(ArgumentPath, OnlySlashSeparates) {
    struct Case {
        const char* text;
        bool hasDirectory;
        const char* directory;
        const char* leaf;
    };
    const std::vector<Case> cases = {
        {"big.iso", false, "", "big.iso"},
        {"sub/big.iso", true, "sub", "big.iso"},
        {"sub/deeper/*.log", true, "sub/deeper", "*.log"},
        {"/tmp/x", true, "/tmp", "x"},
        {"/x", true, "/", "x"},
        {"./x", true, ".", "x"},
        {"dir/", true, "dir", ""},
        {"a//b", true, "a/", "b"},
        {"Z:\\tmp\\x", false, "", "Z:\\tmp\\x"},  // a name of the current directory
        {"sub\\big.iso", false, "", "sub\\big.iso"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        const ArgumentPath p = SplitArgumentPath(c.text);
        EXPECT_EQ(p.hasDirectory, c.hasDirectory) << c.text;
        EXPECT_EQ(p.directory, c.directory) << c.text;
        EXPECT_EQ(p.leaf, c.leaf) << c.text;
    }
}

// A text with no wildcard is compared byte for byte, backslash included; once it holds one, a
// backslash quotes the next character. So "back\slash" matches only itself, while "*\*" matches
// names that end in a star. "*.*" is a special case, as a plain glob would demand a dot.
TEST(NamePattern, GlobsAsFindNameTakesThemAndNamesAsTheyAre) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*2024*", "report-2024.csv", true},
        {"*2024*", "Makefile", false},
        {"*.tar.gz", "backup.tar.gz", true},
        {"*.tar.gz", "db.sql.gz", false},
        {"app.log*", "app.log.1", true},
        {"app.log*", "app.log", true},
        {"[a-z]*", "error_log", true},
        {"[a-z]*", "README", false},
        {"*.TXT", "notes.txt", false},  // letter case counts
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"*", "README", true},
        {"*.*", "README", true},  // every name, as with no mask
        {"*.*", "Makefile", true},
        {"*:*", "db-2024-01-01T03:00:00.sql.gz", true},
        {"\\[x\\].txt", "[x].txt", true},  // "\" quotes in a pattern
        {"*\\*", "a*", true},
        {"*\\*", "ab", false},
        {"back\\slash", "back\\slash", true},  // no wildcard: the name as it is
        {"back\\slash", "backslash", false},
        {"a.txt", "A.TXT", false},
        {"a.txt", "a.txt", true},
    };
    for (const Case& c : cases) {
        const NamePattern p(c.pattern);
        EXPECT_EQ(p.Matches(c.name, std::strlen(c.name)), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(UnlinkRule, AnswersAsTheKernelWouldInItsOrder) {
    constexpr uid_t kMe = 1000, kOther = 1001;
    // The starting facts allow the erase, so each case changes only what it is about, and a
    // refusal can come from nothing else.
    auto facts = [] {
        UnlinkFacts f;
        f.fileMode = 0644;
        f.fileOwner = kMe;
        f.directoryMode = 0755;
        f.directoryOwner = kMe;
        f.user = kMe;
        return f;
    };
    struct Case {
        const char* what;
        std::function<void(UnlinkFacts&)> change;
        uint16_t code;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"own file in own directory", [](UnlinkFacts&) {}, 0, ""},
        {"another user's file in a writable directory", [](UnlinkFacts& f) { f.fileOwner = kOther; }, 0, ""},
        {"no write bit: read-only, also for root",
         [](UnlinkFacts& f) {
             // unlink itself asks for write permission on the directory, not on the file. This
             // refusal is the rule's own, and neither user 0 nor the right to ignore ownership
             // lifts it.
             f.fileMode = 0444;
             f.user = 0;
             f.mayIgnoreOwnership = true;
         },
         5, "read-only (no write permission bit)"},
        {"directory not writable", [](UnlinkFacts& f) { f.directoryAccess = EACCES; }, 5, "Permission denied"},
        {"read-only file system", [](UnlinkFacts& f) { f.directoryAccess = EROFS; }, 150, "Read-only file system"},
        {"append-only directory", [](UnlinkFacts& f) { f.directoryAppendOnly = true; }, 5,
         "the directory is append-only"},
        {"sticky directory, another user's file in another user's directory",
         [](UnlinkFacts& f) {
             // The sticky bit refuses only when the user owns neither the file nor the directory
             // and may not ignore ownership. The three cases after this one each lift one of those
             // conditions.
             f.directoryMode = 01777;
             f.directoryOwner = 0;
             f.fileOwner = kOther;
         },
         5, "the directory is sticky and the file belongs to another user"},
        {"sticky directory, own file",
         [](UnlinkFacts& f) {
             f.directoryMode = 01777;
             f.directoryOwner = 0;
         },
         0, ""},
        {"sticky directory of one's own",
         [](UnlinkFacts& f) {
             // directoryOwner stays at kMe from the starting facts, and that alone allows the
             // erase.
             f.directoryMode = 01777;
             f.fileOwner = kOther;
         },
         0, ""},
        {"sticky directory, CAP_FOWNER",
         [](UnlinkFacts& f) {
             f.directoryMode = 01777;
             f.directoryOwner = 0;
             f.fileOwner = kOther;
             f.mayIgnoreOwnership = true;
         },
         0, ""},
        {"immutable file", [](UnlinkFacts& f) { f.fileLocked = true; }, 5, "the file is immutable or append-only"},
    };
    for (const Case& c : cases) {
        // Fresh facts for each case, so that one change cannot leak into the next.
        UnlinkFacts f = facts();
        c.change(f);
        const UnlinkVerdict v = UnlinkVerdictOf(f);
        EXPECT_EQ(v.code, c.code) << c.what;
        EXPECT_EQ(v.cause, c.cause) << c.what;
    }
}

TEST(RunNotice, NamesTheFileForCode10Only) {
    Refusal r;
    EXPECT_EQ(NoticeLine(r, 10), "");
    // The name holds an escape sequence that would set a terminal's title; its ESC and BEL must
    // reach the notice as question marks.
    r = Refusal{"a\x1b]2;x\a.txt", "Permission denied"};
    EXPECT_EQ(NoticeLine(r, 10), "kova: \"a?]2;x?.txt\" could not be deleted: Permission denied\n");
    EXPECT_EQ(NoticeLine(r, 13), "");
    EXPECT_EQ(NoticeLine(r, 0), "");
    // With the name still set but no cause, code 10 gives no line either.
    r.cause.clear();
    EXPECT_EQ(NoticeLine(r, 10), "");
}

TEST(PrintableName, ControlCharactersAndInvalidBytesAsQuestionMarks) {
    const char* saved = setlocale(LC_CTYPE, nullptr);
    // Copied, because a later setlocale may overwrite the string the first call returned.
    const std::string restore = saved ? saved : "C";
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(PrintableName("caf\xc3\xa9.txt"), "caf\xc3\xa9.txt");
    EXPECT_EQ(PrintableName("a\tb\x7f"), "a?b?");
    // The literal is split so that the hex escape does not swallow the digits "31". The two bytes
    // are one character, U+009B, and give one question mark.
    EXPECT_EQ(PrintableName("\xc2\x9b" "31m"), "?31m");  // C1 CSI
    // The stray byte and the cut-off sequence count separately, one mark each.
    EXPECT_EQ(PrintableName("bad\xff\xc3"), "bad??");
    setlocale(LC_CTYPE, "C");
    // In the C locale the two bytes of the é are no character, so each gets its own mark.
    EXPECT_EQ(PrintableName("caf\xc3\xa9"), "caf??");
    setlocale(LC_CTYPE, restore.c_str());
}

// The input bytes are those of a DOS code page. A character the target encoding has is converted,
// as 0x82 to 0xE9 in Latin-1; box lines that ASCII lacks fall back to "+", "=" and "|".
TEST(ConsoleEncoding, HelpBoxInUtf8AndAsAsciiLookAlikes) {
    const ConsoleEncoding utf8("UTF-8");
    EXPECT_EQ(utf8.Bytes(0xC9), "\u2554");  // ╔
    EXPECT_EQ(utf8.Bytes(0xCD), "\u2550");  // ═
    EXPECT_EQ(utf8.Bytes(0xBA), "\u2551");  // ║
    EXPECT_EQ(utf8.Bytes('A'), "A");
    EXPECT_EQ(utf8.Bytes('\r'), "\r");
    // The name glibc reports for the character set of the plain C locale.
    const ConsoleEncoding ascii("ANSI_X3.4-1968");
    EXPECT_EQ(ascii.Bytes(0xC9), "+");
    EXPECT_EQ(ascii.Bytes(0xCD), "=");
    EXPECT_EQ(ascii.Bytes(0xBA), "|");
    const ConsoleEncoding latin1("ISO-8859-1");
    EXPECT_EQ(latin1.Bytes(0x82), "\xE9");  // é
}

}  // namespace
}  // namespace kova::host
