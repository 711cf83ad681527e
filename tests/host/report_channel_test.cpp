// The Linux report channel in pieces: what a text may show of itself on a
// terminal ("?" for controls and broken bytes, in a UTF-8 and in the C
// locale), the report's own line ends, and how the writer groups a line
// into one write and stops at the first failed one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <string>
#include <vector>

#include "platform/hosted/run/report_text.h"
#include "platform/hosted/run/report_writer.h"
#include "platform/linux/terminal/console_encoding.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

std::string Shown(const ShownText& shown, const std::string& bytes) {
    std::string out;
    shown.Append(bytes.data(), bytes.size(), out);
    return out;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
};

TEST(ShownText, Utf8ShowsEveryCharacterButControlsAndBrokenBytes) {
    const ShownText shown("UTF-8");
    const std::vector<Case> cases = {
        {"plain", "report-2024.csv", "report-2024.csv"},
        {"accents and wide characters", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"a title and a colour", "\x1b]2;PWNED\x07\x1b[31m", "?]2;PWNED??[31m"},
        {"every C0 byte and DEL", std::string("\x00\x01\x05\x09\x0a\x0d\x1f\x7f", 8), "????????"},
        {"C1 controls, one ? each", "a\xc2\x80" "b\xc2\x9b" "c\xc2\x9f" "d", "a?b?c?d"},
        {"line and paragraph separators, as NEL", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xc2\x85", "a?b?c?"},
        {"no-break space is shown", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"Latin-1 bytes", "caf\xe9", "caf?"},
        {"a lone continuation byte", "a\x80" "b", "a?b"},
        {"overlong slash", "\xc0\xaf", "??"},
        {"overlong three-byte form", "\xe0\x80\xaf", "???"},
        {"a surrogate", "\xed\xa0\x80", "???"},
        {"past 10FFFFh", "\xf4\x90\x80\x80", "????"},
        {"a sequence broken by ASCII", "\xe6\x97" "A", "??A"},
        {"cut short at the end", "ab\xe6\x97", "ab??"},
        {"bytes that never begin a character", "\xf8\xff\xfe", "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(shown, c.bytes), c.shown) << c.what;
}

TEST(ShownText, TheCLocaleShowsAsciiAloneAndDoesNotAct) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const ShownText shown("ANSI_X3.4-1968");
    EXPECT_FALSE(shown.Utf8());
    const std::vector<Case> cases = {
        {"plain", "db-2024-01-01T03:00:00.sql.gz", "db-2024-01-01T03:00:00.sql.gz"},
        {"UTF-8 letters, a ? per byte", "caf\xc3\xa9", "caf??"},
        {"an 8-bit CSI", "\x9b" "31m", "?31m"},
        {"C0 and DEL", "a\x1b[2J\x7f", "a?[2J?"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(shown, c.bytes), c.shown) << c.what;
}

// Runs of printable ASCII are taken several bytes at a time: one byte of
// any value at any place of a longer run is still judged on its own.
TEST(ShownText, EveryByteIsJudgedWhereverItStandsInARunOfAscii) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    for (const char* charset : {"UTF-8", "ANSI_X3.4-1968"}) {
        const ShownText shown(charset);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const char expected = b >= 0x20 && b < 0x7F ? byte : '?';
            for (size_t at = 0; at < 23; ++at) {
                std::string bytes(23, 'a'), result(23, 'a');
                bytes[at] = byte;
                result[at] = expected;
                ASSERT_EQ(Shown(shown, bytes), result) << charset << " byte " << b << " at " << at;
            }
        }
    }
}

// Console text is code page 437: every byte but CR and LF is a glyph, so
// none may come out as a control of the terminal, in UTF-8 or in ASCII.
TEST(ConsoleEncoding, NoByteButCrAndLfActsOnTheTerminal) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    for (const char* charset : {"UTF-8", "ANSI_X3.4-1968"}) {
        const ConsoleEncoding encoding(charset);
        const ShownText shown(charset);
        for (int b = 0; b < 256; ++b) {
            const std::string& bytes = encoding.Bytes(static_cast<uint8_t>(b));
            if (b == '\r' || b == '\n') {
                EXPECT_EQ(bytes, std::string(1, static_cast<char>(b)));
                continue;
            }
            EXPECT_FALSE(bytes.empty()) << charset << " " << b;
            // Shown as it is: nothing in it is a control or a broken byte.
            EXPECT_EQ(Shown(shown, bytes), bytes) << charset << " " << b;
        }
    }
}

TEST(ReportBytes, OnlyTheClosingCrLfIsALineEndAndItIsLfOffTheTerminal) {
    const ShownText shown("UTF-8");
    struct LineCase {
        const char* what;
        std::string bytes;
        std::string terminal, elsewhere;
    };
    const std::vector<LineCase> cases = {
        {"a line", "[0].\r\n", "[0].\r\n", "[0].\n"},
        {"an empty line", "\r\n", "\r\n", "\n"},
        {"no line end", " - a 4096 ", " - a 4096 ", " - a 4096 "},
        {"a name with a line end inside", " - a\r\nb 4096\r\n", " - a??b 4096\r\n", " - a??b 4096\n"},
        {"a name ending in CR", "\"x\r\" [Y/N/Esc]? ", "\"x?\" [Y/N/Esc]? ", "\"x?\" [Y/N/Esc]? "},
        {"a lone LF at the end", "a\n", "a?", "a?"},
        {"a lone CR", "\r", "?", "?"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(ReportBytes(shown, false, c.bytes.data(), c.bytes.size()), c.terminal) << c.what;
        EXPECT_EQ(ReportBytes(shown, true, c.bytes.data(), c.bytes.size()), c.elsewhere) << c.what;
    }
}

// Each write the writer makes arrives as one packet here.
class Packets {
public:
    Packets() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0); }
    ~Packets() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int WriteEnd() const { return fds_[0]; }
    std::vector<std::string> Taken() {
        std::vector<std::string> out;
        char buf[70000];
        for (;;) {
            const ssize_t n = recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            out.emplace_back(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int fds_[2] = {-1, -1};
};

using Writes = std::vector<std::string>;

// Off the terminal a listing goes out in blocks; a flush (before an erase)
// sends what was listed at once, and the words after the erase follow as
// soon as their line ends.
TEST(ReportWriter, OffTheTerminalTheReportGoesOutInBlocksAndAtEveryFlush) {
    Packets p;
    ReportWriter w(p.WriteEnd(), ReportWriter::Hold::Blocks);
    const std::string line = " - a 4096 4096 (2001-01-01) [10:00:00] - would be deleted (4096).\n";
    std::string expected;
    while (expected.size() + line.size() < 64 * 1024) {
        EXPECT_TRUE(w.Add(line));
        expected += line;
    }
    EXPECT_EQ(p.Taken(), Writes{});
    EXPECT_TRUE(w.Add(line));
    EXPECT_EQ(p.Taken(), Writes{expected + line});
    EXPECT_TRUE(w.Add(" - b 4096 8192 (2001-01-01) [10:00:00]"));
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(p.Taken(), Writes{" - b 4096 8192 (2001-01-01) [10:00:00]"});
    EXPECT_TRUE(w.Flush());  // nothing held: no write at all
    EXPECT_TRUE(w.Add(" - "));
    EXPECT_EQ(p.Taken(), Writes{});
    EXPECT_TRUE(w.Add("deleted (8192).\n"));
    EXPECT_EQ(p.Taken(), Writes{" - deleted (8192).\n"});
    EXPECT_TRUE(w.Add(" - c 4096 12288 (2001-01-01) [10:00:00] - deleted (12288).\n"));
    EXPECT_EQ(p.Taken(), Writes{});
}

TEST(ReportWriter, JsonLinesOnTheTerminalGoOutALineAtATime) {
    Packets p;
    ReportWriter w(p.WriteEnd(), ReportWriter::Hold::Lines);
    for (const char* piece : {"{\"type\":", "\"file\"}\n"}) EXPECT_TRUE(w.Add(piece));
    EXPECT_EQ(p.Taken(), Writes{"{\"type\":\"file\"}\n"});
}

TEST(ReportWriter, OnTheTerminalEveryPieceGoesOutAtOnce) {
    Packets p;
    ReportWriter w(p.WriteEnd(), ReportWriter::Hold::Nothing);
    EXPECT_TRUE(w.Add(">>> Delete file \"a\" [Y/N/Esc]? "));
    EXPECT_EQ(p.Taken(), Writes{">>> Delete file \"a\" [Y/N/Esc]? "});
}

TEST(ReportWriter, AFailedWriteIsReportedWithItsCauseAndNothingMoreIsWritten) {
    signal(SIGPIPE, SIG_IGN);
    struct FailCase {
        const char* what;
        int fd;
        int error;
    };
    const int full = open("/dev/full", O_WRONLY);
    const int readOnly = open("/dev/null", O_RDONLY);  // what a closed standard output becomes
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);
    const std::vector<FailCase> cases = {
        {"a full disk", full, ENOSPC},
        {"a closed standard output", readOnly, EBADF},
        {"a closed pipe", pipeFds[1], EPIPE},
    };
    for (const FailCase& c : cases) {
        ReportWriter w(c.fd, ReportWriter::Hold::Blocks);
        EXPECT_TRUE(w.Add(" - a 4096 "));  // held: nothing tried yet
        EXPECT_EQ(w.Error(), 0) << c.what;
        EXPECT_FALSE(w.Flush()) << c.what;
        EXPECT_EQ(w.Error(), c.error) << c.what;
        EXPECT_FALSE(w.Add("more\n")) << c.what;
        EXPECT_FALSE(w.Flush()) << c.what;
    }
    // A reader that goes away mid-report (head -c1): the write after it
    // fails.
    int reader[2];
    ASSERT_EQ(pipe(reader), 0);
    ReportWriter w(reader[1], ReportWriter::Hold::Lines);
    EXPECT_TRUE(w.Add("line 1\n"));
    close(reader[0]);
    EXPECT_FALSE(w.Add("line 2\n"));
    EXPECT_EQ(w.Error(), EPIPE);
    for (int fd : {full, readOnly, pipeFds[1], reader[1]}) close(fd);
}

}  // namespace
}  // namespace kova::host
