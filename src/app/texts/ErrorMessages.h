#pragma once

#include <exception>
#include <string>

namespace vantrope {

// What the window says of a failure: its own words for the kinds it knows, the exception's
// message for the rest.
std::string errorMessage(const std::exception& error);

// What errorMessage says of the error ends in a detail quoted from the system, such as the text
// of an error number, or in a bracket: no period is put after it.
bool endsInDetail(const std::exception& error);

} // namespace vantrope
