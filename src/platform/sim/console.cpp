// The simulated PC's console: the text screen, the keyboard buffer that
// the scenario's keys arrive in as the program waits, and a pending break
// (see sim_pc.h).
#include "platform/dos_rules.h"
#include "platform/sim/sim_pc.h"

namespace kova::sim {

void SimPc::ConsoleOp() { emptyQuestions_ = 0; }

void SimPc::BreakCheck() {
    if (breakPending_ && !breaksHeld_) throw SimExit{kBreakExitCode};
}

// A break that came before the erase is taken before it; one that comes
// while held, once the words are written.
void SimPc::HoldBreaks(const Text* words) {
    breaksHeld_ = false;
    BreakCheck();
    breaksHeld_ = words != nullptr;
}

void SimPc::PushKey(const Key& k) {
    if (k.kind == Key::Kind::Extended) buffer_.push_back(0);
    buffer_.push_back(k.value);
}

void SimPc::Arrive() {
    if (nextKey_ >= m_.keys.size()) throw SimWaiting{};
    const Key& k = m_.keys[nextKey_++];
    if (k.kind == Key::Kind::Break) throw SimExit{kBreakExitCode};
    PushKey(k);
}

void SimPc::ShowBytes(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) screen_.Put(static_cast<uint8_t>(bytes[i]));
}

void SimPc::ConsoleInit() { Step(); }

uint8_t SimPc::CursorColumn() {
    Step();
    ConsoleOp();
    return static_cast<uint8_t>(screen_.column());
}

uint8_t SimPc::CursorRow() {
    Step();
    ConsoleOp();
    return static_cast<uint8_t>(screen_.row());
}

void SimPc::MoveCursor(uint8_t column, uint8_t row) {
    Step();
    ConsoleOp();
    screen_.MoveTo(column, row);
}

void SimPc::ClearToLineEnd() {
    Step();
    ConsoleOp();
    screen_.ClearToLineEnd();
}

void SimPc::ClearScreen() {
    Step();
    ConsoleOp();
    screen_.Clear();
}

bool SimPc::KeyAvailable() {
    Step();
    BreakCheck();
    if (!buffer_.empty()) {
        emptyQuestions_ = 0;
        return true;
    }
    // A program asking twice in a row and finding nothing is waiting: the
    // next key arrives right after the second answer.
    if (++emptyQuestions_ >= 2) {
        emptyQuestions_ = 0;
        Arrive();
    }
    return false;
}

uint8_t SimPc::ReadKeyCode() {
    Step();
    BreakCheck();
    ConsoleOp();
    if (buffer_.empty()) Arrive();
    const uint8_t code = buffer_.front();
    buffer_.pop_front();
    return code;
}

void SimPc::DiscardKeys() {
    Step();
    BreakCheck();
    ConsoleOp();
    buffer_.clear();
}

void SimPc::ConsoleWrite(const Text& text) {
    Step();
    BreakCheck();
    ConsoleOp();
    if (text.Is("- more - ")) ++pauses_;
    ShowBytes(text.data, text.len);
}

void SimPc::ConsoleWriteLine(const Text& text) {
    Step();
    BreakCheck();
    ConsoleOp();
    ShowBytes(text.data, text.len);
    ShowBytes("\r\n", 2);
}

}  // namespace kova::sim
