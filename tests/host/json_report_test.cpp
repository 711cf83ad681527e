// The report as JSON Lines: names as strings that give back their exact
// bytes (checked against Python's own decoding of names), times in local
// time with the offset, and the objects in the order and form the notes
// make them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

#include "platform/hosted/run/json_report.h"
#include "platform/hosted/run/json_text.h"
#include "platform/hosted/run/usage.h"

namespace kova::host {
namespace {

// AppendJsonString adds to what its target already holds, so starting from an empty string gives
// the literal alone, surrounding quotes included, as the expected values below have it.
std::string Json(std::string_view bytes) {
    std::string out;
    AppendJsonString(out, bytes);
    return out;
}

TEST(JsonText, ValidUtf8StaysAndEveryOtherByteBecomesItsSurrogateEscape) {
    const struct {
        // A std::string rather than a pointer, so that a case can hold a NUL: that one passes its
        // length, 5, or the text would end at the NUL.
        std::string bytes;
        // Raw literals spell escapes as they appear in the output; where real UTF-8 bytes must
        // come through unchanged, an ordinary literal is needed, since \xc3 in a raw one would be
        // four characters.
        const char* json;
    } cases[] = {
        {"a.txt", R"("a.txt")"},
        {"", R"("")"},
        {"new\nline", R"("new\nline")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\t\r\b\f", R"("\t\r\b\f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
        {"\x1b]2;PWNED\x07", R"("\u001b]2;PWNED\u0007")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},             // é as UTF-8
        {"caf\xe9", R"("caf\udce9")"},                  // é as Latin-1
        {"\xc2\x85\xc2\x9f\xc2\xa0", "\"\\u0085\\u009f\xc2\xa0\""},  // C1 controls escaped, NBSP kept
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},           // €
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},   // a four-byte character
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9", R"("a\u2028b\u2029")"},  // line and paragraph separators
        {"\xc0\xaf", R"("\udcc0\udcaf")"},              // overlong "/"
        {"\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},    // a surrogate's own bytes
        {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},  // past U+10FFFF
        {"\xe2\x82", R"("\udce2\udc82")"},              // cut short at the end
        {"\xe2\x82\xe2\x82\xac", "\"\\udce2\\udc82\xe2\x82\xac\""},
        {"\x80", R"("\udc80")"},
        {"\xff\xfe", R"("\udcff\udcfe")"},
    };
    for (const auto& c : cases) EXPECT_EQ(Json(c.bytes), c.json) << testing::PrintToString(c.bytes);
}

// The shell returns zero only if python3 was found and ran the empty program.
bool HavePython() { return std::system("python3 -c '' >/dev/null 2>&1") == 0; }

// Random names, mostly bytes near the edges of UTF-8, each written as
// JSON next to its bytes in hexadecimal: Python's json and os.fsencode
// must give back exactly those bytes.
TEST(JsonText, PythonDecodesEveryNameBackToItsBytes) {
    if (!HavePython()) GTEST_SKIP() << "no python3";
    // The seed is fixed and the standard defines this generator's output, so a failing name turns
    // up again on the next run.
    std::mt19937 random(1234);
    const unsigned char edges[] = {0x00, 0x0a, 0x1f, 0x20, 0x22, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
                                   0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    char path[] = "/tmp/kova-json-names-XXXXXX";
    // mkstemp writes the final name into the array itself, which is why path is no const pointer.
    // The descriptor is only closed, as the stream below opens the file again by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The enclosing block closes the stream, and so flushes it, before Python reads the file.
        std::ofstream out(path);
        for (int i = 0; i < 3000; ++i) {
            std::string name;
            const int length = 1 + static_cast<int>(random() % 8);
            for (int j = 0; j < length; ++j)
                name += static_cast<char>(random() % 3 == 0 ? random() % 256 : edges[random() % sizeof edges]);
            char hex[3];
            std::string hexName;
            for (char b : name) {
                // Without the cast a negative char would be widened with its sign, and 0xe9 would
                // print as "ff", cut from ffffffe9.
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(b));
                hexName += hex;
            }
            // The hexadecimal part holds no space, so Python can split at the first one even when
            // the name has spaces; newlines in a name are escaped, which keeps each record on one
            // line.
            out << hexName << " " << Json(name) << "\n";
        }
    }
    const std::string check =
        "python3 -c 'import json,os,sys\n"
        "bad=0\n"
        "for line in open(sys.argv[1],encoding=\"utf-8\",errors=\"surrogateescape\"):\n"
        "  h,j=line.rstrip(\"\\n\").split(\" \",1)\n"
        "  if os.fsencode(json.loads(j))!=bytes.fromhex(h) or os.fsdecode(bytes.fromhex(h))!=json.loads(j): bad+=1\n"
        "sys.exit(1 if bad else 0)' ";
    // The script ends in a space, so the path becomes sys.argv[1]. EXPECT rather than ASSERT lets
    // a failed check still reach the unlink.
    EXPECT_EQ(std::system((check + path).c_str()), 0);
    unlink(path);
}

// Sets a time zone for one test and puts the one before back.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // The old value is copied before setenv, which may invalidate the pointer getenv gave.
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", tz, 1);
        // The C library need not look at TZ again by itself on each conversion, so tzset is called
        // after every change.
        tzset();
    }
    ~TimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    // Tells an unset TZ from an empty one; they select different zones, so the destructor must not
    // turn one into the other.
    bool hadOld_ = false;
};

// POSIX zone strings count west as positive, so "IST-5:30" lies east and prints +05:30, while
// "NST3:30" prints -03:30. Each zone has its own block, so one is undone before the next is set.
TEST(JsonTime, LocalTimeWithItsOffsetToTheNanosecond) {
    {
        TimeZone tz("UTC0");
        EXPECT_EQ(IsoLocalTime(0, 0), "1970-01-01T00:00:00.000000000+00:00");
        EXPECT_EQ(IsoLocalTime(1714557600, 250000000), "2024-05-01T10:00:00.250000000+00:00");
        // Nanoseconds count forward even before the epoch: second -1 plus 999999999 is one
        // nanosecond short of 1970.
        EXPECT_EQ(IsoLocalTime(-1, 999999999), "1969-12-31T23:59:59.999999999+00:00");
        // The first second of the year 10000: a year of more than four digits gets a leading plus.
        EXPECT_EQ(IsoLocalTime(253402300800, 0), "+10000-01-01T00:00:00.000000000+00:00");
    }
    {
        TimeZone tz("IST-5:30");
        EXPECT_EQ(IsoLocalTime(0, 1), "1970-01-01T05:30:00.000000001+05:30");
    }
    {
        TimeZone tz("NST3:30");
        EXPECT_EQ(IsoLocalTime(0, 0), "1969-12-31T20:30:00.000000000-03:30");
    }
    {
        TimeZone tz("LMT-0:19:32");  // an old local mean time, offset to the second
        EXPECT_EQ(IsoLocalTime(0, 0), "1970-01-01T00:19:32.000000000+00:19:32");
    }
}

TEST(JsonReport, TheSummaryWaitsForTheTargetAndEachNoteMakesOneObject) {
    // The modification time below prints in local time, so the zone has to be fixed for the
    // expected text to hold.
    TimeZone tz("UTC0");
    JsonReport r;
    Text dir;
    dir.Append("/srv/d\xe9l");
    SummaryNote s;
    // The note keeps a pointer, so dir must outlive its use.
    s.Directory = &dir;
    s.Uses = 12288;
    s.Erasable = 8192;
    s.Own = 4096;
    s.Total = 1000000;
    s.Free = 40960;
    s.Cluster = 4096;
    r.SharedBytes(0);
    KeptOutTally kept;
    // The tally adds up by reason: 4096 and 8192 give two files and 12288 bytes. The hidden file
    // of zero bytes still counts as a file.
    kept.Add(KeptOutReason::Protected, 4096);
    kept.Add(KeptOutReason::Protected, 8192);
    kept.Add(KeptOutReason::Hidden, 0);
    // An empty return means there is nothing to write yet.
    EXPECT_EQ(r.Summary(s, "/srv", kept, false), "");
    TargetNote t;
    t.Asked = 49152;
    t.ToFree = 8192;
    t.Reachable = 8192;
    EXPECT_EQ(r.Target(t),
              R"({"type":"summary","version":")" + std::string(ProgramVersion()) +
                  R"(","directory":"/srv/d\udce9l","file_system":"/srv","total_bytes":1000000,)"
              R"("free_bytes":40960,"block_size":4096,"uses_bytes":12288,"erasable_bytes":8192,"own_bytes":4096,)"
              R"("may_erase":false,"kept_out":{"protected":{"files":2,"bytes":12288},"excluded":{"files":0,"bytes":0},)"
              R"("too_young":{"files":0,"bytes":0},"hidden":{"files":1,"bytes":0},"own":{"files":0,"bytes":0}},)"
              R"("shared_bytes":0,)"
              R"("target":{"asked_bytes":49152,"to_free_bytes":8192,"reachable_bytes":8192}})"
              "\n");
    FileNote f;
    f.Group = 1;
    f.Counted = 4096;
    f.Listed = 4096;
    f.Freed = 4096;
    f.Fate = FileFate::Deleted;
    ListedFacts facts;
    facts.known = true;
    facts.apparentSize = 100;
    facts.mtimeSeconds = 1714557600;
    facts.mtimeNanoseconds = 5;
    // The facts are known here, so size and time are printed; the default ListedFacts used further
    // down gives null for both.
    EXPECT_EQ(r.File("a\nb", f, facts),
              R"({"type":"file","name":"a\nb","group":1,"counted_bytes":4096,"size":100,)"
              R"("mtime":"2024-05-01T10:00:00.000000005+00:00","fate":"deleted","listed_bytes":4096,)"
              R"("freed_bytes":4096})"
              "\n");
    f.Fate = FileFate::WouldBeDeleted;
    f.Listed = f.Freed = 8192;
    EXPECT_NE(r.File("c", f, ListedFacts{}).find(R"("size":null,"mtime":null,"fate":"would_be_deleted")"),
              std::string::npos);
    TargetCheckNote check;
    check.Asked = 49152;
    check.Counted = 8192;
    check.Measured = 49152;
    check.Reached = true;
    // The check writes no object of its own; its Reached and Measured come out in the end object.
    EXPECT_EQ(r.TargetCheck(check), "");
    const Text message(">>> 2 file(s) deleted ");
    EndNote end;
    end.Code = 0;
    end.Message = &message;
    end.Count = 2;
    // The leading ">>> " and the trailing space of the message are trimmed. The expected
    // freed_bytes matches the check's Counted, 8192, not the 12288 that the two files' Freed add
    // up to.
    EXPECT_EQ(r.End(end),
              R"({"type":"end","code":0,"message":"2 file(s) deleted","count":2,"freed_bytes":8192,)"
              R"("target_reached":true,"measured_free_bytes":49152,"held_under_lock":{"files":0,"bytes":0}})"
              "\n");
}

TEST(JsonReport, ARunThatEndsBeforeAnyFileStillWritesItsSummaryThenItsEnd) {
    JsonReport r;
    const Text dir("/d");
    SummaryNote s;
    s.Directory = &dir;
    s.Total = -1;  // the file system could not be asked
    s.Free = -1;
    EXPECT_EQ(r.Summary(s, "", {}, true), "");
    const Text message(">>> Unknown error: file \"x\ty\" could not be deleted ");
    EndNote end;
    end.Code = 10;
    end.Message = &message;
    // With no Target call, End returns both lines in one string, the pending summary first and
    // with a null target. The -1 sizes become null too.
    EXPECT_EQ(r.End(end),
              R"({"type":"summary","version":")" + std::string(ProgramVersion()) +
                  R"(","directory":"/d","file_system":"","total_bytes":null,"free_bytes":null,)"
              R"("block_size":0,"uses_bytes":0,"erasable_bytes":0,"own_bytes":0,"may_erase":true,"kept_out":{)"
              R"("protected":{"files":0,"bytes":0},"excluded":{"files":0,"bytes":0},"too_young":{"files":0,"bytes":0},)"
              R"("hidden":{"files":0,"bytes":0},"own":{"files":0,"bytes":0}},"shared_bytes":0,)"
              R"("target":null})"
              "\n"
              R"({"type":"end","code":10,"message":"Unknown error: file \"x\ty\" could not be deleted",)"
              R"("count":0,"freed_bytes":0,"target_reached":null,"measured_free_bytes":null,)"
              R"("held_under_lock":{"files":0,"bytes":0}})"
              "\n");
    // The end counts the files the run got through, also where its final
    // line gives no count.
    JsonReport stopped;
    FileNote f;
    f.Group = 1;
    f.Counted = f.Listed = f.Freed = 4096;
    f.Fate = FileFate::Deleted;
    stopped.File("gone", f, ListedFacts{});
    stopped.HeldUnderLock(2, 8192);
    // The reused end note sets no Count, so the 1 comes from the File call above.
    const std::string stoppedEnd = stopped.End(end);
    EXPECT_NE(stoppedEnd.find(R"("count":1,"freed_bytes":4096,)"), std::string::npos);
    EXPECT_NE(stoppedEnd.find(R"("held_under_lock":{"files":2,"bytes":8192}})"), std::string::npos);
    // Where the run only lists, nothing is freed nor would be: no figure.
    JsonReport listing(true);
    f.Fate = FileFate::Listed;
    // f.Freed is still 4096 here, yet a listing report prints null.
    EXPECT_NE(listing.File("listed", f, ListedFacts{}).find(R"("listed_bytes":4096,"freed_bytes":null})"),
              std::string::npos);
    end.Code = 0;
    EXPECT_NE(listing.End(end).find(R"("count":1,"freed_bytes":null,)"), std::string::npos);
    // Enough free space from the start is a target reached.
    JsonReport enough;
    end.Code = 2;
    // No TargetCheck was made, so the true follows from code 2; with code 10 above the same field
    // was null.
    EXPECT_NE(enough.End(end).find(R"("target_reached":true,)"), std::string::npos);
    // Where the file system does not say which blocks are shared, it is
    // no figure.
    JsonReport unchecked;
    unchecked.SharedBytes(-1);
    // The result is dropped because the summary is held back until End, where shared_bytes is
    // looked for.
    unchecked.Summary(s, "", KeptOutTally{}, true);
    EXPECT_NE(unchecked.End(end).find(R"(}},"shared_bytes":null,"target":)"), std::string::npos);
    // A refusal before the engine ran has no summary at all.
    JsonReport early;
    const Text first(">>> Error in first parameter ");
    end.Code = 6;
    end.Message = &first;
    // rfind from position 0 matches only at the very start, so this also proves that no summary
    // line comes first.
    EXPECT_EQ(early.End(end).rfind(R"({"type":"end","code":6,"message":"Error in first parameter",)", 0), 0u);
}

}  // namespace
}  // namespace kova::host
