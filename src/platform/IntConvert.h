#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrope {

// Whole-number conversion with the settings' rules: leading blanks, one sign, decimal digits or
// hexadecimal after "$", "0x", "0X", "x" or "X"; nothing after the number; 32-bit range.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

// As tryStrToInt, raising InvalidNumberError (NotAnInteger) on failure.
std::int32_t strToInt(std::string_view text);

} // namespace vantrope
