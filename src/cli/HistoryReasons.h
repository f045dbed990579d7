#pragma once

#include "history/HistoryEntry.h"

#include <string>

namespace vantrope::cli {

// Why a row did not end complete, in the tool's words, as its live report said it; empty for a
// complete one. A row of an older version keeps the words it was written with.
std::string historyReasonText(const HistoryEntry& entry);

} // namespace vantrope::cli
