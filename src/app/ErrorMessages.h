#pragma once

#include <exception>
#include <string>

namespace vantrope {

// What the window says of a failure: its own words for the kinds it knows, the exception's
// message for the rest.
std::string errorMessage(const std::exception& error);

} // namespace vantrope
