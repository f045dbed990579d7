#pragma once

#include "history/HistoryEntry.h"

#include <string>

namespace vantrope::test {

// A row with every field set; index makes it one of a kind, minutes its start after the start of
// yesterday, well inside the age the store keeps.
inline HistoryEntry historyRow(int index, int minutes = 0)
{
    using namespace std::chrono;
    HistoryEntry entry;
    entry.startedAt = floor<days>(system_clock::now()) - days(1) + std::chrono::minutes(minutes);
    entry.endedAt = entry.startedAt + milliseconds(1500);
    entry.direction = index % 2 ? HistoryEntry::Direction::Sent : HistoryEntry::Direction::Received;
    entry.peerAddress = "192.168.1." + std::to_string(index % 250);
    entry.peerPort = 6000 + index;
    entry.name = "file" + std::to_string(index) + ".txt";
    entry.storedPath = "/home/u/in/" + entry.name;
    entry.bytesExpected = index % 3 ? std::optional<std::int64_t>(1000 + index) : std::nullopt;
    entry.bytesMoved = 1000 + index;
    entry.result = HistoryEntry::Result::Complete;
    return entry;
}

} // namespace vantrope::test
