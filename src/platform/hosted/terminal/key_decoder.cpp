// Terminal key sequences to PC key codes (see key_decoder.h).
#include "platform/hosted/terminal/key_decoder.h"

namespace kova::host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;  // CAN and SUB cancel a sequence under way
constexpr uint8_t kSub = 0x1A;
constexpr size_t kLongestParams = 32;  // longer sequences are read and dropped

// The bytes after Esc that open a string control: OSC, DCS, APC, PM, SOS.
bool OpensString(uint8_t byte) {
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// Bracketed paste: its text is no key press.
constexpr int kPasteStart = 200;
constexpr int kPasteEnd = 201;

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4). A PC has one
// code per key and modifier; Alt wins over Ctrl, Ctrl over Shift.
Modifier ModifierOf(int param) {
    if (param < 2) return Modifier::None;
    const int bits = param - 1;
    if (bits & 2) return Modifier::Alt;
    if (bits & 4) return Modifier::Ctrl;
    if (bits & 1) return Modifier::Shift;
    return Modifier::None;
}

// Only ASCII counts: the C library's letter and digit classes follow the
// locale, and in a Latin-1 locale take in bytes such as 0xE9.
bool AsciiLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool AsciiDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Scan codes of the letters, for Alt + an ASCII letter.
uint8_t AltLetterScan(uint8_t letter) {
    static const uint8_t kScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    const uint8_t lower = letter >= 'a' ? letter : static_cast<uint8_t>(letter - 'A' + 'a');
    return kScans[lower - 'a'];
}

// Alt + an ASCII digit 1..9, 0.
uint8_t AltDigitScan(uint8_t digit) { return digit == '0' ? 0x81 : static_cast<uint8_t>(0x78 + (digit - '1')); }

// The number in a "CSI n ~" sequence as a key.
struct TildeKey {
    int number;
    bool function;  // F-key number, else a cursor key
    int fn;
    CursorKey cursor;
};
constexpr TildeKey kTildeKeys[] = {
    {1, false, 0, CursorKey::Home},      {2, false, 0, CursorKey::Insert},
    {3, false, 0, CursorKey::Delete},    {4, false, 0, CursorKey::End},
    {5, false, 0, CursorKey::PageUp},    {6, false, 0, CursorKey::PageDown},
    {7, false, 0, CursorKey::Home},      {8, false, 0, CursorKey::End},
    {11, true, 1, CursorKey::Home},      {12, true, 2, CursorKey::Home},
    {13, true, 3, CursorKey::Home},      {14, true, 4, CursorKey::Home},
    {15, true, 5, CursorKey::Home},      {17, true, 6, CursorKey::Home},
    {18, true, 7, CursorKey::Home},      {19, true, 8, CursorKey::Home},
    {20, true, 9, CursorKey::Home},      {21, true, 10, CursorKey::Home},
    {23, true, 11, CursorKey::Home},     {24, true, 12, CursorKey::Home},
};

// Final letters shared by CSI and SS3 sequences.
bool LetterKey(char final, Modifier mod, uint8_t& scan) {
    switch (final) {
        case 'A': scan = CursorKeyScan(CursorKey::Up, mod); return true;
        case 'B': scan = CursorKeyScan(CursorKey::Down, mod); return true;
        case 'C': scan = CursorKeyScan(CursorKey::Right, mod); return true;
        case 'D': scan = CursorKeyScan(CursorKey::Left, mod); return true;
        case 'H': scan = CursorKeyScan(CursorKey::Home, mod); return true;
        case 'F': scan = CursorKeyScan(CursorKey::End, mod); return true;
        case 'P': scan = FunctionKeyScan(1, mod); return true;
        case 'Q': scan = FunctionKeyScan(2, mod); return true;
        case 'R': scan = FunctionKeyScan(3, mod); return true;
        case 'S': scan = FunctionKeyScan(4, mod); return true;
        default: return false;
    }
}

}  // namespace

uint8_t FunctionKeyScan(int n, Modifier mod) {
    if (n < 1 || n > 12) return 0;
    if (n <= 10) {
        static const uint8_t kFirst[] = {0x3B, 0x54, 0x5E, 0x68};  // F1: plain, Shift, Ctrl, Alt
        return static_cast<uint8_t>(kFirst[static_cast<int>(mod)] + n - 1);
    }
    static const uint8_t kF11[] = {0x85, 0x87, 0x89, 0x8B};
    return static_cast<uint8_t>(kF11[static_cast<int>(mod)] + n - 11);
}

uint8_t CursorKeyScan(CursorKey key, Modifier mod) {
    // Rows: plain (Shift gives the same), Ctrl, Alt.
    static const uint8_t kScans[3][10] = {
        {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53},
        {0x77, 0x8D, 0x84, 0x73, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93},
        {0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3},
    };
    const int row = mod == Modifier::Ctrl ? 1 : mod == Modifier::Alt ? 2 : 0;
    return kScans[row][static_cast<int>(key)];
}

bool KeyDecoder::Take(KeyEvent& out) {
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
}

void KeyDecoder::Code(uint8_t code) {
    if (!pasting_) events_.push_back({KeyEventKind::Code, code});
}

void KeyDecoder::Extended(uint8_t scan) {
    if (scan != 0 && !pasting_) events_.push_back({KeyEventKind::Extended, scan});
}

bool KeyDecoder::Pending() const {
    return state_ == State::Esc || state_ == State::Opener || state_ == State::String ||
           state_ == State::StringEsc;
}

void KeyDecoder::Feed(uint8_t byte) {
    switch (state_) {
        case State::Ground: Ground(byte); break;
        case State::Esc: AfterEsc(byte); break;
        case State::Opener:
            // More came at once: a string control, this byte its first.
            state_ = State::String;
            InString(byte);
            break;
        case State::EscSequence:
            if (byte >= 0x30 && byte <= 0x7E) state_ = State::Ground;  // its final byte
            else if (byte < 0x20 || byte == kDel) Ground(byte);
            break;
        case State::Csi: InCsi(byte); break;
        case State::Ss3: InSs3(byte); break;
        case State::LinuxFn:
            // The Linux console's F1..F5: CSI [ A..E.
            state_ = State::Ground;
            if (byte >= 'A' && byte <= 'E') Extended(FunctionKeyScan(byte - 'A' + 1, Modifier::None));
            break;
        case State::Payload: InPayload(byte); break;
        case State::String: InString(byte); break;
        case State::StringEsc: AfterStringEsc(byte); break;
    }
}

void KeyDecoder::Timeout() {
    const State was = state_;
    if (!Pending()) return;
    state_ = State::Ground;
    if (was == State::Esc) {
        pasting_ = false;  // an Esc pressed during a paste that never ended
        Code(kEsc);
    } else if (was == State::Opener) {
        AltKey(opener_);
    }
    // A string that paused is over; nothing of it was a key.
}

void KeyDecoder::Ground(uint8_t byte) {
    if (byte == kEsc) {
        state_ = State::Esc;
    } else if (byte == kCan || byte == kSub) {
        // Cancels nothing here; not a key either.
    } else if (byte == kCtrlC) {
        events_.push_back({KeyEventKind::Break, byte});
    } else if (byte == kDel) {
        Code(kBackspace);  // the Backspace key of most terminals
    } else if (byte == kLineFeed) {
        // Ctrl-J, and the Enter key itself on a terminal that could not be
        // put in raw mode (it still turns CR into LF): Enter, as in a shell.
        Code(kEnter);
    } else {
        Code(byte);
    }
}

void KeyDecoder::AfterEsc(uint8_t byte) {
    params_.clear();
    private_ = 0;
    overlong_ = false;
    if (byte == '[') {
        state_ = State::Csi;
        return;
    }
    if (byte == 'O') {
        state_ = State::Ss3;
        return;
    }
    if (byte == kEsc) {  // the first Esc stood alone; the second may begin a sequence
        Code(kEsc);
        return;
    }
    if (OpensString(byte)) {
        state_ = State::Opener;
        opener_ = byte;
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {  // an intermediate byte: a sequence such as Esc ( B
        state_ = State::EscSequence;
        return;
    }
    state_ = State::Ground;
    if (byte < 0x20 || byte == kDel) {
        Code(kEsc);  // Esc, then a control key typed right after it
        Ground(byte);
        return;
    }
    AltKey(byte);
}

// Alt with an ASCII letter or digit; Alt with any other character has no
// key code here and is dropped.
void KeyDecoder::AltKey(uint8_t byte) {
    if (AsciiLetter(byte))
        Extended(AltLetterScan(byte));
    else if (AsciiDigit(byte))
        Extended(AltDigitScan(byte));
}

void KeyDecoder::InCsi(uint8_t byte) {
    if (params_.empty() && private_ == 0 && !overlong_ && byte == '[') {
        state_ = State::LinuxFn;
        return;
    }
    if (byte >= 0x30 && byte <= 0x3F) {
        if (params_.empty() && private_ == 0 && (byte == '?' || byte == '<' || byte == '=' || byte == '>')) {
            private_ = static_cast<char>(byte);
        } else if (params_.size() < kLongestParams) {
            params_.push_back(static_cast<char>(byte));
        } else {
            overlong_ = true;
        }
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        overlong_ = true;  // intermediate bytes: no key of ours uses them
        return;
    }
    state_ = State::Ground;
    if (byte >= 0x40 && byte <= 0x7E) {
        if (!overlong_) DispatchCsi(static_cast<char>(byte));
        return;
    }
    Ground(byte);  // a control byte inside the sequence: the sequence is dropped
}

// X10 mouse reports and their kin carry raw bytes behind the final letter,
// each a value plus 32 (so never a control byte); in the UTF-8 form a
// value past 95 takes two bytes. A control byte ends the report early and
// counts as typed.
void KeyDecoder::StartPayload(int characters) {
    state_ = State::Payload;
    payloadLeft_ = characters;
    payloadLead_ = false;
}

void KeyDecoder::InPayload(uint8_t byte) {
    if (payloadLead_) {
        payloadLead_ = false;
        if ((byte & 0xC0) == 0x80) {  // the second byte of a two-byte value
            if (--payloadLeft_ == 0) state_ = State::Ground;
            return;
        }
        if (--payloadLeft_ == 0) {  // the lead byte was a value of its own
            state_ = State::Ground;
            Feed(byte);
            return;
        }
    }
    if (byte < 0x20) {
        state_ = State::Ground;
        Ground(byte);
        return;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        payloadLead_ = true;
        return;
    }
    if (--payloadLeft_ == 0) state_ = State::Ground;
}

// A string control runs to ST (Esc \) or BEL; CAN or SUB cancel it. Its
// body, whatever it holds, is dropped.
void KeyDecoder::InString(uint8_t byte) {
    if (byte == kBel || byte == kCan || byte == kSub)
        state_ = State::Ground;
    else if (byte == kEsc)
        state_ = State::StringEsc;
}

// Esc \ ends the string; any other Esc ends it too and starts what
// follows, a second Esc included.
void KeyDecoder::AfterStringEsc(uint8_t byte) {
    if (byte == '\\') {
        state_ = State::Ground;
        return;
    }
    state_ = State::Esc;
    if (byte != kEsc) AfterEsc(byte);
}

void KeyDecoder::InSs3(uint8_t byte) {
    if (byte >= '0' && byte <= '9') {  // a modifier, as some terminals send it
        if (params_.size() < kLongestParams) params_.push_back(static_cast<char>(byte));
        return;
    }
    state_ = State::Ground;
    const Modifier mod = ModifierOf(params_.empty() ? 1 : Params()[0]);
    uint8_t scan = 0;
    if (LetterKey(static_cast<char>(byte), mod, scan)) {
        Extended(scan);
    } else if (byte == 'M') {
        Code(kEnter);  // keypad Enter
    } else if (byte >= 'j' && byte <= 'y') {
        Code(static_cast<uint8_t>("*+,-./0123456789"[byte - 'j']));  // keypad
    } else if (byte == 'X') {
        Code('=');
    } else if (byte < 0x20) {
        Ground(byte);
    }
}

std::vector<int> KeyDecoder::Params() const {
    std::vector<int> out;
    int value = 0;
    bool any = false;
    for (char c : params_) {
        if (c == ';') {
            out.push_back(any ? value : -1);
            value = 0;
            any = false;
        } else if (c >= '0' && c <= '9') {
            if (value < 100000) value = value * 10 + (c - '0');
            any = true;
        }
    }
    out.push_back(any ? value : -1);
    return out;
}

void KeyDecoder::DispatchCsi(char final) {
    const std::vector<int> p = Params();
    auto at = [&](size_t i, int fallback) { return i < p.size() && p[i] >= 0 ? p[i] : fallback; };
    if (private_ != 0) return;        // private answers, SGR mouse reports: no keys
    if (p.size() == 1 && p[0] < 0) {  // no parameters: mouse reports with raw bytes behind
        if (final == 'M') return StartPayload(3);  // X10: button, column, row
        if (final == 't') return StartPayload(2);  // highlight tracking: column, row
        if (final == 'T') return StartPayload(6);  // ... with the start and end of the area
    }
    if (final == 'n') return;  // a status answer
    const Modifier mod = ModifierOf(at(1, 1));
    if (final == '~') {
        if (at(0, -1) == kPasteStart) pasting_ = true;
        if (at(0, -1) == kPasteEnd) pasting_ = false;
        for (const TildeKey& k : kTildeKeys) {
            if (k.number != at(0, -1)) continue;
            Extended(k.function ? FunctionKeyScan(k.fn, mod) : CursorKeyScan(k.cursor, mod));
            return;
        }
        return;
    }
    if (final == 'Z') {  // Shift-Tab
        Extended(0x0F);
        return;
    }
    uint8_t scan = 0;
    if (LetterKey(final, mod, scan)) Extended(scan);
    // Anything else (urxvt mouse reports, focus reports, window answers,
    // unknown keys) is dropped.
}

}  // namespace kova::host
