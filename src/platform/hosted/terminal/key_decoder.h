// Turns the bytes a terminal sends into PC key codes. Fed one byte at a
// time, so it works the same on a live terminal and in a test: plain keys
// come out as their code, function and cursor keys as code 0 followed by
// their PC scan code. Everything else a terminal may send is consumed
// whole and dropped: mouse reports (X10, SGR, urxvt), string controls
// (OSC, DCS, APC, PM, SOS, up to BEL or ST), the terminal's answers,
// unknown sequences, and the text of a bracketed paste. Time tells apart
// what the bytes alone cannot; the caller calls Timeout() when no byte
// came for a short while (the Esc timeout) while Pending() is true:
// - an Esc is the Esc key, or the start of a sequence;
// - an Esc and "]", "P", "_", "^" or "X" begin a string control only if
//   more follows; otherwise they were Alt and that key;
// - a string control that has begun ends at its terminator, or at a pause,
//   so that keys typed after a stray opener still count.
// Any other sequence that has begun stays a sequence until its last byte,
// however late that comes, so no part of it can be taken for a key. Only
// ASCII letters and digits after an Esc are Alt keys.
#ifndef KOVA_PLATFORM_HOST_TERMINAL_KEY_DECODER_H
#define KOVA_PLATFORM_HOST_TERMINAL_KEY_DECODER_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kova::host {

enum class KeyEventKind {
    Code,      // a plain key: value is its code
    Extended,  // a function or cursor key: value is its PC scan code
    Break,     // Ctrl-C arrived as a byte
};

struct KeyEvent {
    KeyEventKind kind = KeyEventKind::Code;
    uint8_t value = 0;
};

class KeyDecoder {
public:
    // Feeds one byte; any events it completes are queued.
    void Feed(uint8_t byte);
    // No byte came for the Esc timeout: a lone Esc becomes the Esc key (and
    // ends a paste that never ended), an Esc and a string opener the Alt
    // key of that character, and a string under way ends, an Esc inside
    // it included (it may have begun the string's terminator). Any other
    // sequence under way is left as it is: it ends with its own last byte.
    void Timeout();
    // True while a timeout would decide what the bytes so far are.
    bool Pending() const;
    // True while an Esc, alone or with a string opener, waits to be told
    // from the start of a sequence: what a drain of the keys must wait for.
    bool EscPending() const { return state_ == State::Esc || state_ == State::Opener; }
    // Takes the oldest queued event; false when there is none.
    bool Take(KeyEvent& out);

private:
    enum class State {
        Ground,
        Esc,          // after Esc
        Opener,       // after Esc and a byte that may open a string control
        EscSequence,  // Esc and intermediate bytes: up to a final byte
        Csi,
        Ss3,
        LinuxFn,    // CSI [ and one letter
        Payload,    // the raw bytes behind a mouse report's CSI M
        String,     // the body of a string control
        StringEsc,  // an Esc inside it: ST, or a new sequence (or the Esc key)
    };

    void Ground(uint8_t byte);
    void AfterEsc(uint8_t byte);
    void AltKey(uint8_t byte);
    void InCsi(uint8_t byte);
    void InSs3(uint8_t byte);
    void InPayload(uint8_t byte);
    void InString(uint8_t byte);
    void AfterStringEsc(uint8_t byte);
    void DispatchCsi(char final);
    void StartPayload(int characters);
    void Code(uint8_t code);
    void Extended(uint8_t scan);
    std::vector<int> Params() const;

    State state_ = State::Ground;
    std::string params_;  // parameter bytes of the sequence under way
    char private_ = 0;    // "?", "<", "=" or ">" right after CSI
    bool overlong_ = false;
    uint8_t opener_ = 0;        // the byte after Esc in State::Opener
    int payloadLeft_ = 0;       // mouse report characters still to come
    bool payloadLead_ = false;  // ... the last byte may begin a two-byte one
    bool pasting_ = false;      // inside a bracketed paste: no keys
    std::deque<KeyEvent> events_;
};

// PC scan codes of the keys the decoder knows, by modifier.
enum class Modifier { None, Shift, Ctrl, Alt };
// F1..F12 (n = 1..12); 0 for anything else.
uint8_t FunctionKeyScan(int n, Modifier mod);
enum class CursorKey { Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete };
uint8_t CursorKeyScan(CursorKey key, Modifier mod);

}  // namespace kova::host

#endif
