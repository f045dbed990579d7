#pragma once

#include "transfer/Sender.h"

#include <string>

namespace vantrope {

// What the window says of a transfer that did not go out whole.
std::string sendErrorMessage(const SendError& error);

} // namespace vantrope
