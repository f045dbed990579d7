#pragma once

#include "transfer/Sender.h"

#include <string>

namespace vantrope::cli {

// Why a transfer did not go out whole, in the tool's words.
std::string sendErrorReason(const SendError& error);

// Why an entry of a folder was left out of its archive, in the tool's words.
std::string skippedEntryReason(const SkippedEntry& entry);

} // namespace vantrope::cli
