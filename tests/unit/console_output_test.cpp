// The report channel, the page pause, the key reader and number texts, run
// against the simulated PC so that the bytes on handle 1, the screen and the
// keyboard buffer can be read back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/number_text.h"
#include "console/output.h"
#include "platform/sim/sim_pc.h"

namespace {

using kova::sim::Key;
using kova::sim::Machine;
using kova::sim::SimPc;
using kova::sim::StdoutKind;

std::string Str(const kova::Text& t) { return std::string(t.data, t.len); }

kova::Text TextOf(const std::string& s) {
    kova::Text t;
    t.Append(s.data(), s.size());
    return t;
}

Key Code(uint8_t c) { return Key{Key::Kind::Code, c}; }
Key Extended(uint8_t scan) { return Key{Key::Kind::Extended, scan}; }

Machine Screen(int cursorRow, StdoutKind out = StdoutKind::Console, int rows = 25) {
    Machine m;
    m.stdoutKind = out;
    m.rows = rows;
    m.cursorColumn = 1;
    m.cursorRow = cursorRow;
    return m;
}

TEST(LongToText, DigitsSignAndRangeEnds) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {1, "1"},
        {9, "9"},
        {10, "10"},
        {-10, "-10"},
        {99, "99"},
        {100, "100"},
        {-12345, "-12345"},
        {4096, "4096"},
        {1000000, "1000000"},
        {2147483647, "2147483647"},
        {-2147483647, "-2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(kova::LongToText(c.value)), c.text) << c.value;
}

// Every byte value but 255 goes out untranslated, in a single request, with
// nothing added.
TEST(WriteOut, HandsTheBytesOverAsTheyAreInOneWrite) {
    SimPc pc(Screen(1, StdoutKind::File));
    kova::Program p(pc);
    p.SetMode('!');
    std::string bytes;
    for (int b = 0; b < 255; ++b) bytes.push_back(static_cast<char>(b));
    const uint64_t before = pc.calls();
    kova::WriteOut(p, TextOf(bytes), false);
    EXPECT_EQ(pc.calls() - before, 1u) << "more than the one write request";
    EXPECT_EQ(pc.stdoutBytes(), bytes);
}

TEST(WriteLineOut, CutsTheBodyAt253AndAddsCrLf) {
    const struct {
        size_t length;
        size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {80, 80}, {252, 252}, {253, 253}, {254, 253}, {255, 253}};
    for (const auto& c : cases) {
        SimPc pc(Screen(1, StdoutKind::File));
        kova::Program p(pc);
        p.SetMode('!');
        std::string body;
        for (size_t i = 0; i < c.length; ++i) body.push_back(static_cast<char>('A' + i % 26));
        const uint64_t before = pc.calls();
        kova::WriteLineOut(p, TextOf(body), false);
        EXPECT_EQ(pc.calls() - before, 1u) << c.length;
        EXPECT_EQ(pc.stdoutBytes(), body.substr(0, c.kept) + "\r\n") << c.length;
    }
}

// With the cursor on row 25 and no key coming, the pause shows its prompt on
// row 25 and waits; nothing has been written yet.
TEST(PagePause, PromptsOnRow25AndWaitsForAKey) {
    SimPc pc(Screen(25));
    kova::Program p(pc);
    p.SetMode('!');
    EXPECT_THROW(kova::WriteOut(p, "report", true), kova::sim::SimWaiting);
    EXPECT_EQ(pc.screen().RowText(25), "- more -");
    EXPECT_EQ(pc.screen().row(), 25);
    EXPECT_EQ(pc.screen().column(), 10) << "the cursor stays behind the prompt's blank";
    EXPECT_EQ(pc.stdoutBytes(), "");
}

// The prompt overwrites what row 25 held, and a text that does not end a
// line starts the cleared screen.
TEST(PagePause, ClearsTheScreenAndTheTextStartsOnRow1) {
    Machine m = Screen(25);
    m.cursorColumn = 30;
    m.typeahead = {Code('k')};
    SimPc pc(std::move(m));
    kova::Program p(pc);
    p.SetMode('?');
    pc.ConsoleWrite("old text on the bottom row");
    kova::WriteOut(p, "no line end", true);
    EXPECT_EQ(pc.pauses(), 1);
    EXPECT_EQ(pc.screen().RowText(1), "no line end");
    EXPECT_EQ(pc.screen().RowText(25), "");
    EXPECT_EQ(pc.screen().row(), 1);
    EXPECT_EQ(pc.stdoutBytes(), "no line end");
}

// Whatever waits in the buffer when the pause ends is thrown away, both
// codes of an extended key included: the next key read gets the next key
// pressed.
TEST(PagePause, ThrowsAwayEveryWaitingKey) {
    const std::vector<std::vector<Key>> typeahead = {
        {Code('a')},
        {Code('a'), Extended(59), Code('b')},
        {Extended(0x48)},
        {Code(13), Code(13), Code(13), Extended(0x3C), Extended(0x50)},
    };
    for (const auto& keys : typeahead) {
        Machine m = Screen(25);
        m.typeahead = keys;
        m.keys = {Code('x')};
        SimPc pc(std::move(m));
        kova::Program p(pc);
        p.SetMode('@');
        kova::WriteLineOut(p, "line", true);
        EXPECT_EQ(pc.pauses(), 1);
        const kova::Key k = kova::ReadKeyExt(p);
        EXPECT_EQ(k.Code, 'x') << keys.size() << " typed-ahead keys";
        EXPECT_FALSE(k.Extended);
    }
}

TEST(PagePause, ExtendedKeyPressedAtThePromptIsTakenWhole) {
    Machine m = Screen(25);
    m.keys = {Extended(59), Code('q')};
    SimPc pc(std::move(m));
    kova::Program p(pc);
    p.SetMode('%');
    kova::WriteLineOut(p, "line", true);
    EXPECT_EQ(pc.pauses(), 1);
    const kova::Key k = kova::ReadKeyExt(p);
    EXPECT_EQ(k.Code, 'q');
    EXPECT_FALSE(k.Extended);
}

// When a write pauses: only with the page check, only on the console, only
// with the cursor on row 25 (also on a taller screen), and never in the
// modes # and $.
TEST(PagePause, WhenAWritePauses) {
    const struct {
        char mode;
        StdoutKind out;
        int rows, row;
        bool pageCheck;
        bool pauses;
    } cases[] = {
        {'!', StdoutKind::Console, 25, 25, true, true},
        {'?', StdoutKind::Console, 25, 25, true, true},
        {'@', StdoutKind::Console, 25, 25, true, true},
        {'%', StdoutKind::Console, 25, 25, true, true},
        {'&', StdoutKind::Console, 25, 25, true, true},
        {'\0', StdoutKind::Console, 25, 25, true, true},  // before parameter 1 was read
        {'#', StdoutKind::Console, 25, 25, true, false},
        {'$', StdoutKind::Console, 25, 25, true, false},
        {'!', StdoutKind::Console, 25, 25, false, false},
        {'!', StdoutKind::Console, 25, 24, true, false},
        {'!', StdoutKind::Console, 25, 1, true, false},
        {'!', StdoutKind::File, 25, 25, true, false},
        {'!', StdoutKind::Pipe, 25, 25, true, false},
        {'!', StdoutKind::Nul, 25, 25, true, false},
        {'!', StdoutKind::Printer, 25, 25, true, false},
        {'!', StdoutKind::Console, 50, 25, true, true},
        {'!', StdoutKind::Console, 50, 26, true, false},
        {'!', StdoutKind::Console, 50, 50, true, false},
    };
    for (const auto& c : cases) {
        Machine m = Screen(c.row, c.out, c.rows);
        m.typeahead = {Code('k')};
        SimPc pc(std::move(m));
        kova::Program p(pc);
        p.SetMode(c.mode);
        kova::WriteLineOut(p, "text", c.pageCheck);
        const std::string what = std::string("mode '") + c.mode + "' rows " + std::to_string(c.rows) +
                                 " row " + std::to_string(c.row) + (c.pageCheck ? " check" : " no check");
        EXPECT_EQ(pc.pauses(), c.pauses ? 1 : 0) << what;
        EXPECT_EQ(pc.stdoutBytes(), "text\r\n") << what;
    }
}

// A full screen pauses before the write that would scroll it, and the page
// after a pause holds 24 lines.
TEST(PagePause, ReportFillsPagesOf24LinesAfterThePause) {
    Machine m = Screen(1);
    m.keys = {Code(' '), Code(' ')};
    SimPc pc(std::move(m));
    kova::Program p(pc);
    p.SetMode('!');
    for (int i = 1; i <= 24; ++i) kova::WriteLineOut(p, "line", true);
    EXPECT_EQ(pc.pauses(), 0);
    kova::WriteLineOut(p, "line 25", true);
    EXPECT_EQ(pc.pauses(), 1);
    for (int i = 2; i <= 24; ++i) kova::WriteLineOut(p, "line", true);
    EXPECT_EQ(pc.pauses(), 1);
    kova::WriteLineOut(p, "line 49", true);
    EXPECT_EQ(pc.pauses(), 2);
}

TEST(ReadKeyExt, CharacterAndExtendedKeys) {
    const struct {
        Key pressed;
        uint8_t code;
        bool extended;
    } cases[] = {
        {Code(13), 13, false},      // Enter
        {Code(27), 27, false},      // Esc
        {Code('y'), 'y', false},
        {Extended(59), 59, true},   // F1
        {Extended(0x48), 0x48, true},  // cursor up
    };
    for (const auto& c : cases) {
        for (const bool typedAhead : {true, false}) {
            Machine m = Screen(1);
            (typedAhead ? m.typeahead : m.keys) = {c.pressed, Code('z')};
            SimPc pc(std::move(m));
            kova::Program p(pc);
            const kova::Key k = kova::ReadKeyExt(p);
            EXPECT_EQ(static_cast<uint8_t>(k.Code), c.code);
            EXPECT_EQ(k.Extended, c.extended) << int{c.code};
            const kova::Key next = kova::ReadKeyExt(p);
            EXPECT_EQ(next.Code, 'z') << "a code of key " << int{c.code} << " was left over";
        }
    }
}

}  // namespace
