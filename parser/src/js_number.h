#pragma once
// Numbers read and written as the pages' JavaScript reads and writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::detail {

// Number(s) for a text made of ASCII digits and points; none when Number() gives NaN.
std::optional<double> jsNumberFromDecimal(std::string_view s);
// parseInt(s, 10) of a non-empty run of ASCII digits, saturated to the int64 range.
int64_t parseDigitsSaturated(std::string_view digits);
// Math.round.
double jsMathRound(double x);
// Number.prototype.toString; "null" for NaN and infinities, as JSON.stringify writes them.
void appendJsNumber(std::string &out, double value);

} // namespace varnel::detail
