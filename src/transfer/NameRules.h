#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrope {

// A received name (code page 932 bytes) checked as a bare file name: not empty, not "." or "..",
// no character below 32 and none of \ / : * ? " < > |, with trail bytes of double-byte
// characters never taken for characters of their own. Returns the name as UTF-8, or nullopt
// when it is refused or does not convert.
std::optional<std::string> acceptedFileName(std::string_view cp932Name);

// A single-byte character that a name may not hold: below 32, or one of \ / : * ? " < > |.
bool isRefusedInNames(unsigned char byte);

} // namespace vantrope
