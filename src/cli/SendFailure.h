#pragma once

#include "transfer/Sender.h"

#include <string>

namespace vantrope::cli {

// Why a transfer did not go out whole, in the tool's words.
std::string sendErrorReason(const SendError& error);

// Why a file did not go, in the tool's words: a send error as above, what else it raised as
// that says it.
std::string failureText(const std::exception_ptr& error);

// Why an entry of a folder was left out of its archive, in the tool's words.
std::string skippedEntryReason(const SkippedEntry& entry);

} // namespace vantrope::cli
