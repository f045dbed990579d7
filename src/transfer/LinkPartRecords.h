#pragma once

#include "platform/FileIdentity.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantrope {

// What a link receiver keeps about the parts of cut-off files, so that the next send of the
// same file from the same peer resumes: for each peer, folder and name, the part's name in the
// folder, the size and modification time the file was announced with, and the part's identity,
// so that a file that later took the part's name is never taken for it. Kept as one small JSON
// file per part in a folder of its own, so a receiver started again still knows them; with no
// folder, for this run only. Every member may be called from any thread.
class LinkPartRecords
{
public:
    struct Key
    {
        std::string peer; // the peer's identity (its certificate's fingerprint)
        std::string folder;
        std::string name;
    };
    struct Record
    {
        std::string part; // in the key's folder
        std::uint64_t size = 0;
        std::int64_t mtime = 0;
        FileIdentity identity;
    };

    explicit LinkPartRecords(std::string directory = {});

    std::optional<Record> find(const Key& key) const;
    // Replaces what was kept for key; a record that cannot be written is only remembered
    // for this run.
    void remember(const Key& key, const Record& record);
    void forget(const Key& key);

private:
    std::string fileFor(const Key& key) const;

    std::string directory_;
    mutable std::mutex mutex_;
    std::map<std::string, Record> memory_; // by fileFor's name, for this run
};

} // namespace vantrope
