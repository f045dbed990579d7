#pragma once

#include <string>
#include <string_view>

namespace vantrope {

// The text with each character that combining marks follow composed with them (NFC), as names
// from macOS come decomposed ("か" and U+3099 for "が"). A character without marks is left as it
// is: NFC would also replace some of those by their canonical equivalents (U+212B ANGSTROM SIGN
// by U+00C5, the CJK compatibility ideographs by the unified ones), which code page 932 lacks or
// holds as other characters. Bytes that are not UTF-8 stay as they are.
std::string composeCombiningMarks(std::string_view utf8);

} // namespace vantrope
