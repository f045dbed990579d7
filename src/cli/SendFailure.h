#pragma once

#include "transfer/Sender.h"

#include <string>

namespace vantrope::cli {

// Why a transfer did not go out whole, in the tool's words.
std::string sendErrorReason(const SendError& error);

} // namespace vantrope::cli
