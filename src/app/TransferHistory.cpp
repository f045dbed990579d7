#include "app/TransferHistory.h"

#include "history/HistoryLocation.h"
#include "platform/HostPortRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vantrope {

namespace {

HistoryEntry::Time now()
{
    return std::chrono::system_clock::now();
}

std::string absolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path made = std::filesystem::absolute(path, error);
    return error ? path : made.lexically_normal().string();
}

} // namespace

TransferHistory::TransferHistory(TransferHistoryHooks hooks) : hooks_(std::move(hooks)) {}

TransferHistory::~TransferHistory() = default;

void TransferHistory::setEnabled(bool enabled)
{
    // Closed outside the lock: the store writes what is queued before it goes, and the
    // transfers' threads must not wait for that.
    std::shared_ptr<HistoryStore> closing;
    std::lock_guard lock(storeMutex_);
    enabled_ = enabled;
    if (!enabled)
        closing = std::exchange(store_, nullptr);
}

bool TransferHistory::enabled() const
{
    std::lock_guard lock(storeMutex_);
    return enabled_;
}

void TransferHistory::flush()
{
    std::shared_ptr<HistoryStore> store;
    {
        std::lock_guard lock(storeMutex_);
        store = store_;
    }
    if (store)
        store->flush();
}

void TransferHistory::record(HistoryEntry entry)
{
    std::lock_guard lock(storeMutex_);
    if (!enabled_ || !located_)
        return;
    if (!store_) {
        const std::string path = historyPath();
        if (path.empty()) {
            located_ = false;
            if (hooks_.unusable)
                hooks_.unusable("no home folder to keep it in");
            return;
        }
        HistoryStoreHooks storeHooks;
        storeHooks.unusable = hooks_.unusable;
        storeHooks.written = [this](std::size_t) {
            if (hooks_.written)
                hooks_.written();
        };
        store_ = std::make_shared<HistoryStore>(path, std::move(storeHooks));
    }
    store_->record(std::move(entry));
}

std::uint64_t TransferHistory::queueDrop(const std::vector<std::string>& paths,
                                         const std::function<std::uint64_t()>& enqueue)
{
    Drop drop;
    std::transform(paths.begin(), paths.end(), std::back_inserter(drop.paths), absolute);
    drop.startedAt.assign(paths.size(), HistoryEntry::Time{});
    drop.recorded.assign(paths.size(), false);
    // Held across the enqueue: the worker's first look at the drop waits for it.
    std::lock_guard lock(dropsMutex_);
    const std::uint64_t number = enqueue();
    drops_.emplace(number, std::move(drop));
    return number;
}

void TransferHistory::dropStarting(const Destination& destination)
{
    destination_ = destination;
    try {
        port_ = resolvePort(destination.port);
    } catch (const std::exception&) {
        // The drop fails on it, and its row says why.
        port_ = 0;
    }
}

void TransferHistory::sendProgress(const SendProgress& progress)
{
    sendingDrop_ = progress.drop;
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(progress.drop);
    if (found == drops_.end() || progress.index >= found->second.startedAt.size())
        return;
    HistoryEntry::Time& startedAt = found->second.startedAt[progress.index];
    // The first report of a file is its start; the others are its progress.
    if (startedAt == HistoryEntry::Time{})
        startedAt = now();
}

SendAttempt TransferHistory::attempt(const Drop& drop, std::size_t index) const
{
    // A file never tried starts and ends now.
    return SendAttempt{drop.startedAt[index], drop.paths[index], destination_.host, port_};
}

void TransferHistory::recordFailure(Drop& drop, std::size_t index, const std::exception_ptr& error)
{
    record(sendFailureEntry(attempt(drop, index), error, now()));
    drop.recorded[index] = true;
}

void TransferHistory::fileSent(const FileTransfer& file, std::size_t index)
{
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(sendingDrop_);
    if (found == drops_.end() || index >= found->second.paths.size())
        return;
    record(sentEntry(attempt(found->second, index), file, now()));
    found->second.recorded[index] = true;
}

void TransferHistory::dropFinished(const DropOutcome& outcome)
{
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(outcome.drop);
    if (found == drops_.end())
        return;
    Drop& drop = found->second;
    const std::size_t count = drop.paths.size();
    // The skipped files come in drop order, so each is found after the one before it; the
    // same file dropped twice is two files.
    std::size_t next = 0;
    for (const SkippedFile& skipped : outcome.skipped) {
        const std::string path = absolute(skipped.path);
        for (std::size_t index = next; index < count; ++index) {
            if (!drop.recorded[index] && drop.paths[index] == path) {
                recordFailure(drop, index, skipped.reason);
                next = index + 1;
                break;
            }
        }
    }
    if (outcome.error && count > 0) {
        // The files before the one that ended the drop all went or were skipped; the files after
        // it were not tried.
        const std::size_t failed = std::min(outcome.filesSent + outcome.skipped.size(), count - 1);
        recordFailure(drop, failed, outcome.error);
    }
    if (outcome.result == DropOutcome::Result::Cancelled)
        for (std::size_t index = 0; index < count; ++index)
            if (!drop.recorded[index])
                recordFailure(drop, index, nullptr);
    drops_.erase(found);
}

void TransferHistory::saveFolderTaken(const std::string& folder)
{
    std::lock_guard lock(folderMutex_);
    folder_ = folder;
}

void TransferHistory::fileReceived(const ReceivedFile& file)
{
    record(receivedEntry(file, now()));
}

void TransferHistory::senderRefused(const std::string& address)
{
    record(refusedSenderEntry(address, now()));
}

void TransferHistory::receiveProblem(const ReceiveProblem& problem)
{
    std::string folder;
    {
        std::lock_guard lock(folderMutex_);
        folder = folder_;
    }
    if (auto entry = receiveProblemEntry(problem, folder, now()))
        record(std::move(*entry));
}

} // namespace vantrope
