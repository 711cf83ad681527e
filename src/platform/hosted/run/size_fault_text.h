// Why the argument of "#" or "%" is no size the run can take, as one short
// English phrase, for the line on standard error that explains a refusal
// with code 3, for example
//   kova: '#5XB': 'XB' is no unit (K, KiB, KB ... E, EiB, EB or %)
#ifndef KOVA_PLATFORM_HOST_RUN_SIZE_FAULT_TEXT_H
#define KOVA_PLATFORM_HOST_RUN_SIZE_FAULT_TEXT_H

#include <string>
#include <string_view>

namespace kova::host {

// argument: what follows the mode character. The phrase, without a line
// end; a part of the argument it quotes is shown as a terminal can show it
// safely (PrintableName). Empty when the engine takes the argument as a
// size (a percent included, whatever the disk's size).
std::string SizeFaultText(std::string_view argument);

}  // namespace kova::host

#endif
