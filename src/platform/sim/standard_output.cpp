// The simulated PC's standard output: the device it says it is and the
// writes to it, which reach the screen when it is the console (see
// sim_pc.h).
#include "platform/sim/sim_pc.h"

namespace kova::sim {

uint16_t SimPc::DeviceInfo(uint16_t handle) {
    Step();
    if (handle != kStdOut) return 0;
    switch (m_.stdoutKind) {
        case StdoutKind::Console: return 0x80D3;
        case StdoutKind::Nul: return 0x8084;
        case StdoutKind::Printer: return 0x80A0;
        case StdoutKind::File:
        case StdoutKind::Pipe: return static_cast<uint16_t>(m_.drive.letter - 'A');
    }
    return 0;
}

void SimPc::WriteHandle(uint16_t handle, const char* bytes, uint16_t count) {
    Step();
    if (handle != kStdOut) return;
    if (m_.stdoutKind == StdoutKind::Console) {
        BreakCheck();
        ConsoleOp();
        ShowBytes(bytes, count);
    }
    stdout_.append(bytes, count);
}

}  // namespace kova::sim
