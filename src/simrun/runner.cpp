// The runner (see runner.h).
#include "simrun/runner.h"

#include <memory>

#include "platform/cp437.h"
#include "run/startup.h"
#include "simrun/lent_memory.h"
#include "simrun/scenario.h"

namespace kova::simrun {
namespace {

// Byte n stands as the character with code point n.
std::string BytesAsCodePoints(const std::string& bytes) {
    std::string out;
    char buf[4];
    // The cast keeps bytes from 0x80 up positive; where char is signed, 0xE9 would otherwise reach
    // the encoder as a negative number.
    for (char c : bytes) out.append(buf, static_cast<size_t>(EncodeUtf8(static_cast<unsigned char>(c), buf)));
    return out;
}

}  // namespace

// The lent memory lives in this frame, outside the try block of the other overload, so its blocks
// are freed only after the core has unwound. The passes engine gets nullptr and so borrows
// nothing.
Outcome RunProgram(Platform& platform, EngineKind engine) {
    LentMemory memory;
    return RunProgram(platform, engine == EngineKind::Indexed ? &memory : nullptr);
}

// RunKova never returns normally, so control reaches the return below through one of the handlers.
// Only SimExit sets an exit code; the other two leave it empty. An exception of another type
// passes through to the caller.
Outcome RunProgram(Platform& platform, Memory* memory) {
    Outcome outcome;
    const auto marks = std::make_unique<PreviewMarks>();  // 8 KiB, as the DOS program keeps them
    try {
        RunKova(platform, memory, *marks);
    } catch (const sim::SimExit& e) {
        outcome.exit = e.code;
    } catch (const sim::SimWaiting&) {
    } catch (const sim::SimStepLimit&) {
        outcome.stepLimit = true;
    }
    return outcome;
}

nlohmann::ordered_json ResultJson(const sim::SimPc& pc, const Outcome& outcome) {
    nlohmann::ordered_json r;
    r["exit"] = outcome.exit ? nlohmann::ordered_json(*outcome.exit) : nlohmann::ordered_json(nullptr);
    r["waiting"] = !outcome.exit.has_value();
    // Output bytes keep their numbers here, while screen rows are decoded as glyphs: byte 0x82
    // becomes U+0082 in this text but é in a screen row.
    r["stdout"] = BytesAsCodePoints(pc.stdoutBytes());
    nlohmann::ordered_json screen = nlohmann::ordered_json::array();
    for (int row = 1; row <= pc.screen().rows(); ++row) screen.push_back(pc.screen().RowText(row));
    r["screen"] = screen;
    // Column first, then row, both counted from 1.
    r["cursor"] = {pc.screen().column(), pc.screen().row()};
    r["pauses"] = pc.pauses();
    r["free_clusters"] = pc.machine().drive.freeClusters;
    nlohmann::ordered_json dirs = nlohmann::ordered_json::object();
    for (const sim::Directory& d : pc.machine().drive.dirs) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const sim::Entry& e : d.entries) {
            nlohmann::ordered_json j;
            j["name"] = BytesAsCodePoints(e.name);
            j["size"] = e.size;
            j["time"] = StampText(e.time);
            j["attr"] = e.attr;
            list.push_back(j);
        }
        // Directories are keyed by path, so a repeated path would replace the earlier list.
        dirs[BytesAsCodePoints(d.path)] = list;
    }
    r["dirs"] = dirs;
    return r;
}

}  // namespace kova::simrun
