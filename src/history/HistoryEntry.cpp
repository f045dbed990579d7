/*
 * Translates history values between their typed form and plain text or numbers. One table per enum
 * serves both directions, so a name that is written can be read back as the same value. The
 * lookups are linear and do not throw; a value or name outside the table gives an empty result.
 */
#include "history/HistoryEntry.h"

#include <array>
#include <utility>

namespace vantrope {

namespace {

using Direction = HistoryEntry::Direction;
using Result = HistoryEntry::Result;

constexpr std::array<std::pair<Direction, std::string_view>, 2> kDirections{{
    {Direction::Sent, "sent"},
    {Direction::Received, "received"},
}};

// The count must match the rows: a larger one would add a zero-filled pair whose empty name makes
// an empty text parse as a result.
constexpr std::array<std::pair<Result, std::string_view>, 6> kResults{{
    {Result::Complete, "complete"},
    {Result::Incomplete, "incomplete"},
    {Result::Refused, "refused"},
    {Result::Discarded, "discarded"},
    {Result::Failed, "failed"},
    {Result::Cancelled, "cancelled"},
}};

// The returned view points at a string literal and so stays valid for the whole run.
template <typename Value, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Value, std::string_view>, N>& table, Value value)
{
    for (const auto& [candidate, name] : table)
        if (candidate == value)
            return name;
    return {};
}

template <typename Value, std::size_t N>
std::optional<Value> valueOf(const std::array<std::pair<Value, std::string_view>, N>& table,
                             std::string_view name)
{
    for (const auto& [value, candidate] : table)
        if (candidate == name)
            return value;
    return std::nullopt;
}

} // namespace

std::string_view directionName(Direction direction)
{
    return nameOf(kDirections, direction);
}

std::string_view resultName(Result result)
{
    return nameOf(kResults, result);
}

std::optional<Direction> parseDirection(std::string_view name)
{
    return valueOf(kDirections, name);
}

std::optional<Result> parseResult(std::string_view name)
{
    return valueOf(kResults, name);
}

std::int64_t toEpochMilliseconds(HistoryEntry::Time time)
{
    // The cast cuts toward zero, so 1500 microseconds become 1 and any finer part is lost on the
    // way back.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

HistoryEntry::Time fromEpochMilliseconds(std::int64_t milliseconds)
{
    return HistoryEntry::Time(std::chrono::duration_cast<HistoryEntry::Time::duration>(
        std::chrono::milliseconds(milliseconds)));
}

} // namespace vantrope
