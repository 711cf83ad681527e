// The pure services the platforms share: parameters of a command tail, the
// DOS split of a path and packed stamps; and the simulated PC's wildcard
// matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/command_tail.h"
#include "platform/platform.h"
#include "platform/sim/wildcard.h"

namespace {

std::string Str(const kova::Text& t) { return std::string(t.data, t.len); }

kova::Text TextOf(const std::string& s) {
    kova::Text t;
    t.Append(s.data(), s.size());
    return t;
}

// ---- command tail --------------------------------------------------------

TEST(CommandTail, ParametersAreRunsAboveBlank) {
    const struct {
        std::string tail;
        std::vector<std::string> params;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"\r", {}},
        {" #50000\r", {"#50000"}},
        {" %4096 +*.BAK\r", {"%4096", "+*.BAK"}},
        {"\t!\t\t+*.TMP", {"!", "+*.TMP"}},
        {"a\x01" "b\x1F" "c", {"a", "b", "c"}},           // every code up to 20h separates
        {std::string("x\0y", 3), {"x", "y"}},
        {"\x7F\x80\xFF", {"\x7F\x80\xFF"}},               // codes above 7Fh belong to a run
        {" \"two words\" ", {"\"two", "words\""}},       // no quoting
        {"  ?  +A  B  ", {"?", "+A", "B"}},
    };
    for (const auto& c : cases) {
        const char* tail = c.tail.data();
        const size_t n = c.tail.size();
        EXPECT_EQ(kova::CountTailParameters(tail, n), c.params.size()) << c.tail;
        for (size_t i = 0; i < c.params.size(); ++i)
            EXPECT_EQ(Str(kova::TailParameter(tail, n, static_cast<uint8_t>(i + 1))), c.params[i]) << c.tail;
        EXPECT_EQ(Str(kova::TailParameter(tail, n, static_cast<uint8_t>(c.params.size() + 1))), "")
            << "a missing parameter is empty: " << c.tail;
    }
}

TEST(CommandTail, LongParameterIsCutAt255) {
    const std::string tail = " " + std::string(300, 'A') + " B";
    EXPECT_EQ(kova::CountTailParameters(tail.data(), tail.size()), 2);
    EXPECT_EQ(Str(kova::TailParameter(tail.data(), tail.size(), 1)), std::string(255, 'A'));
    EXPECT_EQ(Str(kova::TailParameter(tail.data(), tail.size(), 2)), "B");
}

// ---- SplitPath -----------------------------------------------------------

TEST(SplitPath, DirectoryNameAndExtension) {
    const struct {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\UTIL\\KOVA.EXE", "C:\\UTIL\\", "KOVA", ".EXE"},
        {"KOVA.EXE", "", "KOVA", ".EXE"},
        {"A:CLEAN.EXE", "A:", "CLEAN", ".EXE"},
        {"C:\\", "C:\\", "", ""},
        {"", "", "", ""},
        {"\\BIN\\TOOL", "\\BIN\\", "TOOL", ""},
        {"C:\\OLD.DIR\\FILE", "C:\\OLD.DIR\\", "FILE", ""},     // a dot in the directory
        {"C:\\A\\LONGFILENAME.EXE", "C:\\A\\", "LONGFILE", ".EXE"},  // name cut at 8
        {"KOVA.EXEC", "", "KOVA", ".EXE"},                    // extension cut at 4 with its dot
        {"KOVA.E.X", "", "KOVA", ".E.X"},                     // the first dot starts it
        {"KOVA.", "", "KOVA", "."},
        {".PROFILE", "", "", ".PRO"},
        {"D:X:Y", "D:X:", "Y", ""},                           // through the last colon
        {"C:/UTIL/KOVA.EXE", "C:", "/UTIL/KOVA", ".EXE"},       // only "\" and ":" end it
    };
    for (const auto& c : cases) {
        const kova::PathParts parts = kova::SplitPath(c.path);
        EXPECT_EQ(Str(parts.Directory), c.dir) << c.path;
        EXPECT_EQ(Str(parts.Name), std::string(c.name).substr(0, 8)) << c.path;
        EXPECT_EQ(Str(parts.Extension), c.ext) << c.path;
    }
}

TEST(SplitPath, DirectoryIsCutAt67) {
    const std::string dir = "C:\\" + std::string(70, 'D') + "\\";
    const kova::PathParts parts = kova::SplitPath(TextOf(dir + "KOVA.EXE"));
    EXPECT_EQ(Str(parts.Directory), dir.substr(0, 67));
    EXPECT_EQ(Str(parts.Name), "KOVA");
    EXPECT_EQ(Str(parts.Extension), ".EXE");
}

// ---- wildcards -----------------------------------------------------------

bool Matches(const char* pattern, const char* name) {
    return kova::sim::MatchesWildcard(pattern, std::strlen(pattern), name, std::strlen(name));
}

// The simulated PC's searches match 8.3 names the way DOS does.
TEST(Wildcard, MatchesTheDosWay) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "OLD.TXT", true},
        {"*.*", "README", true},
        {"*", "README", true},
        {"*", "OLD.TXT", false},          // no dot: names without extension only
        {"*.", "README", true},
        {"*.", "OLD.TXT", false},
        {"*.TXT", "OLD.TXT", true},
        {"*.TXT", "old.txt", true},       // case-insensitive
        {"old.TxT", "OLD.tXt", true},
        {"*.TXT", "OLD.TX", false},
        {"*.TXT", "OLD.TXTS", false},
        {"*.TXT", "OLDTXT", false},
        {"*.T*", "A.T", true},
        {"*.T*", "A.TMP", true},
        {"*.T*", "A", false},
        {"A*B.TXT", "AXYZ.TXT", true},    // "*" takes the rest of its part
        {"A*B.TXT", "A.TXT", true},
        {"A*.TXT", "BA.TXT", false},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "A.TXT", true},        // "?" matches none at the part's end
        {"A?.TXT", "ABC.TXT", false},
        {"A?C.TXT", "AC.TXT", false},     // ... but not in the middle
        {"???.?", "AB.C", true},
        {"???.?", "ABCD.C", false},
        {"???.???", "AB", true},
        {"FILE?", "FILE", true},
        {"FILE?", "FILE1", true},
        {"FILE?", "FILE12", false},
        {"FILE?", "FILE1.TXT", false},
        {"?", "A", true},
        {"?", "", true},
        {"OLD.TXT", "OLD.TXT", true},
        {"OLD.TXT", "OLD.TXU", false},
        {"OLD.TXT", "NEW.TXT", false},
        {"", "OLD.TXT", false},
        {"", "", true},
        {"a.b", "A.B", true},
        {"[.]", "[.]", true},             // no other character is special
        {"\x82.TXT", "\x90.TXT", false},  // only ASCII letters fold
    };
    for (const auto& c : cases) EXPECT_EQ(Matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// Patterns keep only 8 and 3 characters per part and split at the first
// dot.
TEST(Wildcard, PartLengthsAndDots) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},
        {"ABCDEFGH?.TXT", "ABCDEFGH.TXT", true},
        {"OLD.TXTX", "OLD.TXT", true},
        {"LONGFILENAME.TEXT", "LONGFILENAME.TEXT", false},  // no 8.3 name is that long
        {"*.gz", "archive.tar.gz", false},
        {"*.tar", "archive.tar.gz", false},
        {"archive.*", "archive.tar.gz", true},
        {"*.*", "archive.tar.gz", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// ---- stamps --------------------------------------------------------------

TEST(Stamp, FieldsOfKnownStamps) {
    const struct {
        uint32_t packed;
        kova::FileStamp fields;
    } cases[] = {
        {0x00210000, {1980, 1, 1, 0, 0, 0}},
        {0x00210001, {1980, 1, 1, 0, 0, 2}},
        {0x170F48C3, {1991, 8, 15, 9, 6, 6}},
        {0xFF9FBF7D, {2107, 12, 31, 23, 59, 58}},
        {0xFFFFFFFF, {2107, 15, 31, 31, 63, 62}},
        {0x00000000, {1980, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const kova::FileStamp s = kova::UnpackStamp(c.packed);
        EXPECT_EQ(s.Year, c.fields.Year) << std::hex << c.packed;
        EXPECT_EQ(s.Month, c.fields.Month) << std::hex << c.packed;
        EXPECT_EQ(s.Day, c.fields.Day) << std::hex << c.packed;
        EXPECT_EQ(s.Hour, c.fields.Hour) << std::hex << c.packed;
        EXPECT_EQ(s.Min, c.fields.Min) << std::hex << c.packed;
        EXPECT_EQ(s.Sec, c.fields.Sec) << std::hex << c.packed;
        EXPECT_EQ(kova::PackStamp(c.fields), c.packed) << std::hex << c.packed;
    }
}

// Every date word with a spread of time words, and every time word with a
// spread of date words: unpacking and packing again gives the stamp back.
TEST(Stamp, PackUndoesUnpack) {
    const uint32_t spread[] = {0x0000, 0x0001, 0x0021, 0x48C3, 0x8000, 0xBF7D, 0xFFFF};
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        for (const uint32_t other : spread) {
            const uint32_t asDate = (word << 16) | other;
            const uint32_t asTime = (other << 16) | word;
            ASSERT_EQ(kova::PackStamp(kova::UnpackStamp(asDate)), asDate) << std::hex << asDate;
            ASSERT_EQ(kova::PackStamp(kova::UnpackStamp(asTime)), asTime) << std::hex << asTime;
        }
    }
}

}  // namespace
