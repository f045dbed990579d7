#pragma once

#include "history/DropHistory.h"
#include "history/HistoryEntry.h"
#include "history/HistoryStore.h"
#include "history/TransferRecords.h"
#include "transfer/ReceiveProblem.h"
#include "transfer/Receiver.h"
#include "transfer/SendQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrope {

struct TransferHistoryHooks
{
    // The store cannot be used; the reason in English (any thread, at most once per opening).
    std::function<void(const std::string& reason)> unusable;
    // Rows are in the store (the store's writer thread).
    std::function<void()> written;
};

// The window's transfers as rows of the history: the transfer layer's hooks call in here on
// their own threads, and record() only queues, so no transfer waits for the disk. The store is
// opened at the first row, so that with the history off nothing is ever created.
class TransferHistory
{
public:
    explicit TransferHistory(TransferHistoryHooks hooks);
    // Writes what is queued.
    ~TransferHistory();
    TransferHistory(const TransferHistory&) = delete;
    TransferHistory& operator=(const TransferHistory&) = delete;

    // Off closes the store once what is queued is written. Any thread.
    void setEnabled(bool enabled);
    bool enabled() const;
    // Waits until every row recorded so far is written.
    void flush();

    // Queues a drop through enqueue, which returns its number, so that no hook of it can come
    // before its files are known.
    std::uint64_t queueDrop(const std::vector<std::string>& paths,
                            const std::function<std::uint64_t()>& enqueue);
    // The send queue's worker thread: each drop's destination, its progress, its files.
    void dropStarting(const Destination& destination);
    void sendProgress(const SendProgress& progress);
    void fileSent(const FileTransfer& file, std::size_t index);
    // A file of the drop over the link, index the drop's path it is or is in.
    void linkFileDone(const LinkSendOutcome& file, std::size_t index);
    void dropFinished(const DropOutcome& outcome);

    // The receiver's threads. The save folder is what the receiver was last given: an
    // incomplete file's .part lies there.
    void saveFolderTaken(const std::string& folder);
    void fileReceived(const ReceivedFile& file);
    void receiveProblem(const ReceiveProblem& problem);
    // As often as the refusal is reported.
    void senderRefused(const std::string& address);

private:
    void record(HistoryEntry entry);

    TransferHistoryHooks hooks_;

    mutable std::mutex storeMutex_;
    bool enabled_ = true;
    bool located_ = true; // false once the store's place could not be told
    std::shared_ptr<HistoryStore> store_;

    std::mutex dropsMutex_;
    std::map<std::uint64_t, DropHistory> drops_;

    // Send queue's worker thread only.
    Destination destination_;
    std::uint64_t sendingDrop_ = 0;

    std::mutex folderMutex_;
    std::string folder_;
};

} // namespace vantrope
