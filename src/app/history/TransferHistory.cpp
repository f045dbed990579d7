/*
 * Gathers what the sending and receiving sides report and turns it into rows that record() hands
 * to the store. A sent drop is entered by queueDrop(), followed through sendProgress(), fileSent()
 * or linkFileDone(), and removed by dropFinished(); received files, refusals and problems become
 * rows directly. Separate mutexes guard the store, the drops and the save folder. Where a drop's
 * report writes a row, dropsMutex_ is taken first and storeMutex_ inside record(), and that order
 * must hold.
 */
#include "app/history/TransferHistory.h"

#include "history/HistoryLocation.h"

#include <QCoreApplication>

#include <utility>

namespace vantrope {

namespace {

HistoryEntry::Time now()
{
    return std::chrono::system_clock::now();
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
    // closing is declared before the lock, so it is destroyed after it: the mutex is free by the
    // time this reference to the store goes.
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
        // The copied pointer keeps the store alive if setEnabled(false) drops it during the flush,
        // which runs without the lock so that record() need not wait.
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
    // The store is made by the first row to be recorded, and again by the first one after
    // recording was turned off and on.
    if (!store_) {
        const std::string path = historyPath();
        if (path.empty()) {
            // Nothing here sets this back, so the hook is told once and later rows are dropped at
            // the check above.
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
    DropHistory drop(paths);
    // Held across the enqueue: the worker's first look at the drop waits for it.
    std::lock_guard lock(dropsMutex_);
    const std::uint64_t number = enqueue();
    drops_.emplace(number, std::move(drop));
    return number;
}

void TransferHistory::dropStarting(const Destination& destination)
{
    // The drop is not known by number yet: its first progress report tells it.
    destination_ = destination;
}

void TransferHistory::sendProgress(const SendProgress& progress)
{
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(progress.drop);
    if (found == drops_.end())
        return;
    // The first report of a drop binds its number to the destination dropStarting() left.
    // fileSent() and linkFileDone() get no drop number and rely on sendingDrop_, so they must come
    // after it.
    if (sendingDrop_ != progress.drop) {
        sendingDrop_ = progress.drop;
        found->second.setDestination(destination_.host, destination_.port);
    }
    found->second.progress(progress, now());
}

void TransferHistory::fileSent(const FileTransfer& file, std::size_t index)
{
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(sendingDrop_);
    if (found == drops_.end())
        return;
    if (auto entry = found->second.fileSent(file, index, now()))
        record(std::move(*entry));
}

void TransferHistory::linkFileDone(const LinkSendOutcome& file, std::size_t index)
{
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(sendingDrop_);
    if (found == drops_.end())
        return;
    if (auto entry = found->second.linkFileDone(file, index, now()))
        record(std::move(*entry));
}

void TransferHistory::dropFinished(const DropOutcome& outcome)
{
    std::lock_guard lock(dropsMutex_);
    const auto found = drops_.find(outcome.drop);
    if (found == drops_.end())
        return;
    if (sendingDrop_ != outcome.drop) {
        // It ended before its first file: at its destination, or cancelled before it started.
        sendingDrop_ = outcome.drop;
        found->second.setDestination(destination_.host, destination_.port);
    }
    for (HistoryEntry& entry : found->second.finished(outcome, now()))
        record(std::move(entry));
    // Comes last, as found is used up to here; later reports for this drop find nothing and
    // return.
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
        // Copied so that folderMutex_ is free before record() takes the store's lock.
        folder = folder_;
    }
    if (auto entry = receiveProblemEntry(problem, folder, now()))
        record(std::move(*entry));
}

} // namespace vantrope
