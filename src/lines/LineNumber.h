#pragma once

#include <optional>
#include <string_view>

namespace korvan {

// Reads a typed line number as a whole number: leading blanks, then either an
// optional sign and decimal digits, or (without a sign) a "$", "x", "X", "0x"
// or "0X" prefix and hexadecimal digits. Anything else, and any value outside
// the range of int, gives nothing.
std::optional<int> parseLineNumber(std::string_view text);

} // namespace korvan
