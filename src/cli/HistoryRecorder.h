#pragma once

#include "history/HistoryEntry.h"
#include "history/HistoryStore.h"

#include <functional>
#include <memory>
#include <string>

namespace vantrope::cli {

// The history as the send and receive commands write it: off with --no-history, and a store
// that cannot be used is said once through warn (any thread) while the transfers go on.
class HistoryRecorder
{
public:
    HistoryRecorder(bool enabled, std::function<void(const std::string& line)> warn);

    // Any thread; never waits for the disk.
    void record(HistoryEntry entry);

private:
    std::unique_ptr<HistoryStore> store_; // null: off, or no place for it
};

} // namespace vantrope::cli
