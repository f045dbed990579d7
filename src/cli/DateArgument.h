#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vantrope::cli {

// An ISO 8601 date or date-time on the command line: YYYY-MM-DD (the start of that day),
// YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS ("T" or a blank between), in local time unless it ends
// in Z or an offset (+HH:MM, -HH:MM, +HHMM, +HH). nullopt for anything else, or a day or time
// that does not exist.
std::optional<std::chrono::system_clock::time_point> parseDateArgument(const std::string& text);

} // namespace vantrope::cli
