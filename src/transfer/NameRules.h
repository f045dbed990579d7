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

// A name announced in UTF-8 over the link, checked by the same rules as a bare file name:
// it must be UTF-8 and is taken exactly as it came, with no code page in between.
bool acceptedUtf8Name(std::string_view name);
// A relative folder path of the link ("Photos/2024"): empty, or names that acceptedUtf8Name
// takes joined by single slashes, so no absolute path, no "..", no empty part.
bool acceptedRelativeFolder(std::string_view path);

// A single-byte character that a name may not hold: below 32, or one of \ / : * ? " < > |.
bool isRefusedInNames(unsigned char byte);

} // namespace vantrope
