#pragma once

#include "history/HistoryEntry.h"

#include <QString>

namespace vantrope {

// Why a row did not end complete, in the program's language, as its message said it at the
// time; empty for a complete one. A row of an older version keeps the words it was written with.
QString historyReasonText(const HistoryEntry& entry);

} // namespace vantrope
