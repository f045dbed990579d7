#pragma once

#include <string>

namespace vantrope {

// The system's text for an errno value, without trailing blanks, line ends and periods.
std::string systemErrorText(int error);

} // namespace vantrope
