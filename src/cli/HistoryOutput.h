#pragma once

#include "history/HistoryReader.h"

#include <string>
#include <vector>

namespace vantrope::cli {

// One JSON object per row with fixed field names: id, started, ended (ISO 8601, UTC),
// direction, peer, port, name, path, expected (null when unknown), bytes, result, reason (in
// English), reason_code (what happened, stable for scripts; empty for a complete transfer and
// for rows of older versions), errno (the system's error number behind it, or null), sha256 (null
// when not computed). A peer, name, path or reason that is not UTF-8 shows with
// U+FFFD for what is not, and is followed by peer_bytes, name_bytes, path_bytes or reason_bytes:
// its exact bytes in lower-case hex. Valid UTF-8 has no such field.
std::string historyJsonLine(const HistoryRow& row);

// A heading and one line per row, the columns aligned; times in local time. Texts that came
// from a peer are escaped as every other line of the tool escapes them. Nothing for no rows.
std::vector<std::string> historyTable(const std::vector<HistoryRow>& rows);

} // namespace vantrope::cli
