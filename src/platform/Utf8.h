#pragma once

#include <string>

namespace vantrope {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isUtf8(const std::string& text);

} // namespace vantrope
