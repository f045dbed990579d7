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
    // room): called on the writer thread, with the reason in English, once until a batch is
    // written again. The transfers go on; rows that cannot be written are lost, and every later
    // batch tries the store again. A store deleted while the program runs, even while a batch
    // is written to it, is made again and takes that batch.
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
    // False when the store cannot be used, which is reported.
    bool open(std::optional<HistoryWriter>& writer);
    bool tryWrite(std::optional<HistoryWriter>& writer, const std::vector<HistoryEntry>& batch);
    void writeBatch(std::optional<HistoryWriter>& writer, const std::vector<HistoryEntry>& batch);
    void reportUnusable(const std::string& reason);

    const std::string path_;
    const HistoryStoreHooks hooks_;
    const HistoryLimits limits_;
    bool reported_ = false; // writer thread only: this loss was said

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
