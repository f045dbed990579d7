#pragma once

#include "history/HistoryEntry.h"
#include "history/HistoryWriter.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrope {

struct HistoryStoreHooks
{
    // The store cannot be used (corrupt, locked beyond the busy timeout, a newer schema, no
    // room): called once at most, on the writer thread, with the reason in English. The
    // transfers go on; rows that cannot be written are lost. A store deleted while the program
    // runs is made again for the next rows.
    std::function<void(const std::string& reason)> unusable;
    // A batch of rows is in the store (writer thread): a view of it may fetch them.
    std::function<void(std::size_t rows)> written;
};

// Records transfers from any thread without waiting for the disk: rows are queued and a writer
// thread of the store's own writes what has gathered, one transaction per batch.
class HistoryStore
{
public:
    // Opens the store on the writer thread; a failure to open is reported through the hooks.
    HistoryStore(std::string path, HistoryStoreHooks hooks = {}, HistoryLimits limits = {});
    // Writes what is queued, then ends the writer.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Callable from any thread; takes a lock only to queue the row.
    void record(HistoryEntry entry);
    // Waits until every row recorded before the call is written or given up.
    void flush();

private:
    void run();
    void open(std::optional<HistoryWriter>& writer);
    void writeBatch(std::optional<HistoryWriter>& writer, const std::vector<HistoryEntry>& batch);
    void reportUnusable(const std::string& reason);

    const std::string path_;
    const HistoryStoreHooks hooks_;
    const HistoryLimits limits_;
    bool reported_ = false; // writer thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable handled_;
    std::vector<HistoryEntry> queue_;
    std::uint64_t recorded_ = 0;
    std::uint64_t done_ = 0; // rows written or given up
    int flushing_ = 0;       // callers of flush() waiting: no batch waits out its delay
    bool stopping_ = false;
    std::thread writer_; // last: starts once everything above is ready
};

} // namespace vantrope
