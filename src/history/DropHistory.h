#pragma once

#include "history/HistoryEntry.h"
#include "history/TransferRecords.h"
#include "transfer/SendQueue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// One drop's files as rows of the history, from the send queue's reports of it. Every file
// that went, was skipped or ended the drop has a row, and so has every file a cancel left
// untried; the files a failure left untried have none. The queue tells which file each report
// belongs to, so nothing here is matched by name. Used on the send queue's worker thread.
class DropHistory
{
public:
    // paths: the drop's files as they were queued; the rows show them absolute.
    explicit DropHistory(const std::vector<std::string>& paths);

    // Where the drop goes, as its destination hook gave it. A port that is no port is kept as
    // 0: the drop fails on it, and its row says why.
    void setDestination(const std::string& host, const std::string& port);
    // The first report of a file is its start.
    void progress(const SendProgress& progress, HistoryEntry::Time at);
    // None for an index that is no file of the drop.
    std::optional<HistoryEntry> fileSent(const FileTransfer& file, std::size_t index,
                                         HistoryEntry::Time at) const;
    // A file over the link, index the drop's path it is or is in. Its row is the one that path
    // has: the peer told how each of its files ended.
    std::optional<HistoryEntry> linkFileDone(const LinkSendOutcome& outcome, std::size_t index,
                                             HistoryEntry::Time at);
    // The rows of the files that did not go out whole, in drop order, but for the paths whose
    // files over the link have theirs.
    std::vector<HistoryEntry> finished(const DropOutcome& outcome, HistoryEntry::Time at) const;

private:
    SendAttempt attempt(std::size_t index) const;

    std::vector<std::string> paths_;            // absolute
    std::vector<HistoryEntry::Time> startedAt_; // unset until the file is tried
    std::vector<bool> linkRows_;                // the path's files over the link have rows
    std::string host_;
    int port_ = 0;
};

} // namespace vantrope
