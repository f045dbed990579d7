#pragma once

#include <string>

namespace vantrope {

// "1 byte", "0 bytes", "200971 bytes": a count of bytes as the English lines give it.
std::string byteCount(long long bytes);

} // namespace vantrope
