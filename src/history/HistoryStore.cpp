#include "history/HistoryStore.h"

#include <optional>
#include <sqlite3.h>
#include <utility>

namespace vantrope {

HistoryStore::HistoryStore(std::string path, HistoryStoreHooks hooks, HistoryLimits limits)
    : path_(std::move(path)), hooks_(std::move(hooks)), limits_(limits), writer_([this] { run(); })
{}

HistoryStore::~HistoryStore()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void HistoryStore::record(HistoryEntry entry)
{
    bool first;
    {
        std::lock_guard lock(mutex_);
        first = queue_.empty();
        queue_.push_back(std::move(entry));
        ++recorded_;
    }
    // Only the first row of a batch has a writer to wake; the rest wait for its delay.
    if (first)
        wake_.notify_one();
}

void HistoryStore::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t target = recorded_;
    ++flushing_;
    wake_.notify_one();
    handled_.wait(lock, [&] { return done_ >= target; });
    --flushing_;
}

void HistoryStore::reportUnusable(const std::string& reason)
{
    if (reported_)
        return;
    reported_ = true;
    if (hooks_.unusable)
        hooks_.unusable(reason);
}

namespace {

// What SQLite answers when the store or its folder went away under it: the WAL files or the
// store itself gone while it is opened (I/O errors, cannot open) or while a batch is written.
bool wentAway(const SqliteError& error)
{
    const int primary = error.code() & 0xff;
    return primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
           error.code() == SQLITE_READONLY_DBMOVED;
}

} // namespace

bool HistoryStore::open(std::optional<HistoryWriter>& writer)
{
    // The old connection goes first: closing it removes the WAL files it kept at the path,
    // which must not be taken for the new store's.
    writer.reset();
    // Once more when the folder was removed while the store was made in it.
    for (int attempt = 0;; ++attempt) {
        try {
            writer.emplace(path_, limits_);
            return true;
        } catch (const SqliteError& e) {
            if (attempt == 0 && wentAway(e))
                continue;
            reportUnusable(path_ + ": " + e.what());
        } catch (const std::exception& e) {
            reportUnusable(path_ + ": " + e.what());
        }
        return false;
    }
}

bool HistoryStore::tryWrite(std::optional<HistoryWriter>& writer,
                            const std::vector<HistoryEntry>& batch)
{
    // A store that could not be made before is tried again for every batch, never given up.
    if (!writer && !open(writer))
        return false;
    for (int attempt = 0;; ++attempt) {
        try {
            writer->write(batch);
            return true;
        } catch (const SqliteError& e) {
            // Deleted (by hand, by a cleaner) or replaced since it was opened, or while this
            // batch was written: made again, and the batch written to the new store.
            if (attempt == 0 && (wentAway(e) || !writer->stillAtPath())) {
                if (!open(writer))
                    return false;
                continue;
            }
            // A store locked for longer than the busy timeout may be free for the next batch;
            // this one is lost, and said so.
            reportUnusable(path_ + ": " + e.what());
        } catch (const std::exception& e) {
            reportUnusable(path_ + ": " + e.what());
        }
        return false;
    }
}

void HistoryStore::writeBatch(std::optional<HistoryWriter>& writer,
                              const std::vector<HistoryEntry>& batch)
{
    if (!tryWrite(writer, batch))
        return;
    // A store that works again has its next loss said as well.
    reported_ = false;
    if (hooks_.written)
        hooks_.written(batch.size());
}

void HistoryStore::run()
{
    std::optional<HistoryWriter> writer;
    open(writer);

    std::vector<HistoryEntry> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        wake_.wait_for(lock, limits_.batchDelay, [this] { return stopping_ || flushing_ > 0; });
        // Everything that gathered while the last batch was written goes in one transaction.
        batch.swap(queue_);
        lock.unlock();
        writeBatch(writer, batch);
        const std::size_t count = batch.size();
        batch.clear();
        lock.lock();
        done_ += count;
        handled_.notify_all();
    }
}

} // namespace vantrope
