#pragma once

#include "history/HistoryReason.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrope {

// One transfer as the history keeps it, sent or received.
struct HistoryEntry
{
    enum class Direction { Sent, Received };
    enum class Result { Complete, Incomplete, Refused, Discarded, Failed, Cancelled };
    using Time = std::chrono::system_clock::time_point;

    Time startedAt{};
    Time endedAt{};
    Direction direction = Direction::Received;
    std::string peerAddress; // as given to the sender, or the peer's address
    int peerPort = 0;        // 0 when not known
    std::string name;        // as the user sees it: the bare name, sent or announced
    // Where the bytes are: the file sent, the file stored, or the .part kept of an incomplete
    // one; empty when there is none.
    std::string storedPath;
    std::optional<std::int64_t> bytesExpected; // the size, where it was known beforehand
    std::int64_t bytesMoved = 0;
    Result result = Result::Complete;
    HistoryReason reason; // why it did not end complete; none when it did
    std::string sha256;   // lower-case hex; empty when not computed
    // Sent over the link: the name the receiver stored the file under; empty when not told.
    std::string storedName{};

    bool operator==(const HistoryEntry&) const = default;
};

// The words the store and the command line use for them; stable, for scripts.
std::string_view directionName(HistoryEntry::Direction direction);
std::string_view resultName(HistoryEntry::Result result);
std::optional<HistoryEntry::Direction> parseDirection(std::string_view name);
std::optional<HistoryEntry::Result> parseResult(std::string_view name);

// Milliseconds since the Unix epoch, as the store keeps times.
std::int64_t toEpochMilliseconds(HistoryEntry::Time time);
HistoryEntry::Time fromEpochMilliseconds(std::int64_t milliseconds);

} // namespace vantrope
