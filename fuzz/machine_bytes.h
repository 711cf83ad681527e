// A simulated PC drawn from raw bytes, for the whole-program fuzzer: the
// command tail, the program path, the drive's geometry, its directories
// and their entries (names, sizes, stamps, attributes, failing requests),
// the screen, the keys, and one injected platform fault. Every byte string
// gives a machine the simulated PC can be (names in 8.3 form, unique per
// directory); missing bytes read as zeros. The writer turns a machine back
// into bytes, so the scenarios of examples/ can seed the fuzzer.
#ifndef KOVA_FUZZ_MACHINE_BYTES_H
#define KOVA_FUZZ_MACHINE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fault/fault_plan.h"
#include "platform/sim/sim_drive.h"

namespace kova::fuzz {

struct FuzzCase {
    sim::Machine machine;
    fault::Fault fault;  // empty set: none
};

FuzzCase ReadCase(const uint8_t* data, size_t size);
std::string WriteCase(const FuzzCase& c);

}  // namespace kova::fuzz

#endif
