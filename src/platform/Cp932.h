#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrope {

// Code page 932 (Shift-JIS as Windows has it), the encoding of names on the wire.
bool isCp932LeadByte(unsigned char byte);
bool isCp932TrailByte(unsigned char byte);

// nullopt when the bytes are not valid in the source encoding or have no counterpart.
std::optional<std::string> cp932ToUtf8(std::string_view cp932);
std::optional<std::string> utf8ToCp932(std::string_view utf8);

} // namespace vantrope
