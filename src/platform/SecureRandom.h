#pragma once

#include <cstddef>
#include <string>

namespace vantrope {

// count bytes from the system's cryptographic generator (OpenSSL's); raises Exception when it
// cannot give them.
std::string secureRandomBytes(std::size_t count);

} // namespace vantrope
