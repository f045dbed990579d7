#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct archive;

namespace vantrope {

// Writes a zip archive front to back into a sink, with nothing kept but the central directory,
// so an archive of any size takes constant memory and can go straight into a connection.
// Entries are stored, not compressed; names are UTF-8 and flagged so; files over 4 GiB get
// Zip64 records.
class ZipWriter
{
public:
    // Takes every byte of the archive in order; false stops the archive (the sink's owner knows
    // why). Small pieces, such as headers, reach it gathered into larger ones.
    using Sink = std::function<bool(const char* bytes, std::size_t size)>;

    explicit ZipWriter(Sink sink);
    // An archive not closed sends nothing more: its sink sees no central directory.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Each returns false when the sink refused bytes or the archive could not go on; error()
    // then says why, unless the sink stopped it.
    bool addFolder(const std::string& path, mode_t mode, time_t modified);
    // The file's bytes follow through write(), exactly size of them.
    bool beginFile(const std::string& path, mode_t mode, time_t modified, long long size);
    bool write(const char* bytes, std::size_t size);
    // Writes the central directory and hands the last bytes to the sink.
    bool close();

    bool sinkFailed() const { return sinkFailed_; }
    std::string error() const;

private:
    static ssize_t deliver(archive* writer, void* self, const void* bytes, std::size_t size);
    bool take(const char* bytes, std::size_t size);
    bool flush();
    bool header(const std::string& path, unsigned type, mode_t mode, time_t modified,
                long long size);

    Sink sink_;
    archive* writer_ = nullptr;
    std::vector<char> gathered_;
    bool closed_ = false;
    bool sinkFailed_ = false;
    bool stopped_ = false;
};

} // namespace vantrope
