/*
 * Stores and finds the records of kept parts, as one JSON file per key in a directory, with a map
 * in memory for those that could not be written. A key is first hashed to a file name, which
 * serves the map and the directory alike. A lookup asks the map before the disk, and a successful
 * write drops the map's entry, so that the newest record wins. One mutex covers the map and the
 * files together.
 */
#include "transfer/LinkPartRecords.h"

#include "platform/Sha256.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vantrope {

namespace {

using Json = nlohmann::json;

std::optional<LinkPartRecords::Record> readRecord(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const Json object = Json::parse(text.str(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    // at throws for a missing key and get for a wrong type, so one odd field gives no record at
    // all rather than one filled with defaults.
    try {
        LinkPartRecords::Record record;
        record.part = object.at("part").get<std::string>();
        record.size = object.at("size").get<std::uint64_t>();
        record.mtime = object.at("mtime").get<std::int64_t>();
        record.identity.device = object.at("device").get<std::uint64_t>();
        record.identity.inode = object.at("inode").get<std::uint64_t>();
        record.identity.changedSeconds = object.at("changedSeconds").get<std::int64_t>();
        record.identity.changedNanoseconds = object.at("changedNanoseconds").get<long>();
        return record;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

bool writeRecord(const std::string& path, const LinkPartRecords::Record& record)
{
    const Json object{{"part", record.part},
                      {"size", record.size},
                      {"mtime", record.mtime},
                      {"device", record.identity.device},
                      {"inode", record.identity.inode},
                      {"changedSeconds", record.identity.changedSeconds},
                      {"changedNanoseconds", record.identity.changedNanoseconds}};
    // Written beside the old file and renamed over it, so that a run cut short while writing
    // leaves the old record whole.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << object.dump(-1, ' ', false, Json::error_handler_t::replace);
        // Flushed by hand because the destructor would swallow a write error, such as a full disk.
        // The block then closes the stream before the rename.
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

LinkPartRecords::LinkPartRecords(std::string directory) : directory_(std::move(directory)) {}

std::string LinkPartRecords::fileFor(const Key& key) const
{
    // The parts of a key are texts of any length and bytes; their hash is a file name.
    Sha256 hash;
    for (const std::string* part : {&key.peer, &key.folder, &key.name}) {
        hash.update(part->data(), part->size());
        // One extra byte marks the end of each part: without it, folder "ab" with name "c" and
        // folder "a" with name "bc" would hash alike.
        hash.update("", 1);
    }
    return hash.hexDigest() + ".json";
}

std::optional<LinkPartRecords::Record> LinkPartRecords::find(const Key& key) const
{
    const std::string file = fileFor(key);
    std::lock_guard lock(mutex_);
    // An entry is here only because it could not be written, so it is newer than a file of that
    // name on disk.
    if (const auto found = memory_.find(file); found != memory_.end())
        return found->second;
    if (directory_.empty())
        return std::nullopt;
    return readRecord(directory_ + "/" + file);
}

void LinkPartRecords::remember(const Key& key, const Record& record)
{
    const std::string file = fileFor(key);
    std::lock_guard lock(mutex_);
    if (!directory_.empty()) {
        std::error_code error;
        // The error is not looked at: if the directory is missing after this, writeRecord fails
        // and the record goes to the map.
        std::filesystem::create_directories(directory_, error);
        if (writeRecord(directory_ + "/" + file, record)) {
            // An entry left by an earlier failed write would otherwise hide the new file from
            // find.
            memory_.erase(file);
            return;
        }
    }
    memory_[file] = record;
}

void LinkPartRecords::forget(const Key& key)
{
    const std::string file = fileFor(key);
    std::lock_guard lock(mutex_);
    // Both places are cleared, as a failed write may have left an older file beside the map's
    // entry. A file that is not there is no error.
    memory_.erase(file);
    if (!directory_.empty())
        std::remove((directory_ + "/" + file).c_str());
}

} // namespace vantrope
