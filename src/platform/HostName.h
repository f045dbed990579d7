#pragma once

#include <string>

namespace vantrope {

// The machine's host name up to its first dot, as a display name for this installation when
// none is set; never the user's login. Empty when the system has none.
std::string machineDisplayName();

} // namespace vantrope
