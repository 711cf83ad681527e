// The phrase for a size that is refused (see size_fault_text.h), from the
// fault and its position that the number conversion gives.
#include "platform/hosted/run/size_fault_text.h"

#include "engine/number_conversion.h"
#include "platform/hosted/terminal/shown_text.h"

namespace kova::host {
namespace {

std::string NotAUnit(std::string_view argument, uint16_t errorAt) {
    const std::string_view unit = argument.substr(errorAt - 1u);
    return "'" + PrintableName(unit) + "' is no unit (K, KiB, KB ... E, EiB, EB or %)";
}

std::string TooLarge() { return "the number is too large: more than " + std::to_string(kMaxBytes) + " bytes"; }

}  // namespace

std::string SizeFaultText(std::string_view argument) {
    Text text;
    text.Append(argument.data(), argument.size());
    const ConvertedNumber n = ConvertNumber(text);
    switch (n.Fault) {
        case NumberFault::None: break;
        case NumberFault::NoNumber: return "no number";
        case NumberFault::NotAUnit: return NotAUnit(std::string_view(text.data, text.len), n.ErrorAt);
        case NumberFault::TooLarge: return TooLarge();
        case NumberFault::PercentOutOfRange: return "a percent must be more than 0 and at most 100";
        case NumberFault::FractionWithoutUnit: return "a fraction needs a unit after it";
        case NumberFault::HexadecimalFraction: return "a hexadecimal number takes no fraction and no %";
    }
    // A hexadecimal number that fills every bit reads as negative (two's
    // complement, as on DOS): with no minus sign written, it is too large.
    const bool minusWritten = argument.find('-') != std::string_view::npos;
    if (!n.Percent && n.Value < 0 && !minusWritten) return TooLarge();
    if (!n.Percent && n.Value <= 0) return "the number must be more than 0";
    return {};
}

}  // namespace kova::host
