#pragma once

#include "history/HistoryEntry.h"
#include "history/HistoryWriter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrope::bench {

// A store of count rows, one a second up to now, alike in size to what a user's history holds:
// sent and received files from a subnet of peers, each with a stored path and a hash.
inline void writeSampleHistory(const std::string& path, std::size_t count)
{
    HistoryWriter writer(path, {.maxRows = count});
    const auto start = std::chrono::system_clock::now() - std::chrono::seconds(count);
    std::vector<HistoryEntry> batch;
    for (std::size_t i = 0; i < count; ++i) {
        HistoryEntry& entry = batch.emplace_back();
        entry.startedAt = start + std::chrono::seconds(i);
        entry.endedAt = entry.startedAt + std::chrono::milliseconds(40);
        entry.direction = i % 2 ? HistoryEntry::Direction::Sent : HistoryEntry::Direction::Received;
        entry.peerAddress = "192.168.1." + std::to_string(i % 200);
        entry.peerPort = 6000;
        entry.name = "photo-" + std::to_string(i) + ".jpg";
        entry.storedPath = "/home/user/Downloads/" + entry.name;
        entry.bytesExpected = 2'000'000 + static_cast<std::int64_t>(i);
        entry.bytesMoved = *entry.bytesExpected;
        entry.sha256 = std::string(64, 'e');
        if (batch.size() == 10000 || i + 1 == count) {
            writer.write(batch);
            batch.clear();
        }
    }
}

} // namespace vantrope::bench
