#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrope {

// Code page 932 (Shift-JIS as Windows has it), the encoding of names on the wire.
bool isCp932LeadByte(unsigned char byte);
bool isCp932TrailByte(unsigned char byte);

// nullopt when the bytes are not valid in the source encoding or have no counterpart.
std::optional<std::string> cp932ToUtf8(std::string_view cp932);
std::optional<std::string> utf8ToCp932(std::string_view utf8);

// One character of a UTF-8 text and its code page 932 bytes: nullopt when the code page does
// not hold it, or the text's bytes there are not UTF-8 (such a byte stands alone).
struct Cp932Character
{
    std::string_view utf8;
    std::optional<std::string> cp932;
};
std::vector<Cp932Character> utf8ToCp932Characters(std::string_view utf8);

} // namespace vantrope
