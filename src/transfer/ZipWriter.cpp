/*
 * Drives libarchive's zip writer and passes its output to the sink in order. Entry calls go into
 * libarchive, which calls deliver() back with finished bytes; these collect in gathered_ or go
 * straight on. A refusal by the sink travels back the same way, as a failed libarchive call that
 * the entry method reports as false. Each file needs beginFile() before its write() calls, and
 * close() comes last.
 */
#include "transfer/ZipWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vantrope {

namespace {

// Pieces smaller than this are gathered before they go to the sink; larger ones, the file data,
// go as they come, without another copy.
constexpr std::size_t kGather = 64 * 1024;

struct EntryFree
{
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

} // namespace

// libarchive keeps this object's address for deliver(), so the object must stay where it was
// built.
ZipWriter::ZipWriter(Sink sink) : sink_(std::move(sink)), writer_(archive_write_new())
{
    gathered_.reserve(kGather);
    if (writer_ == nullptr)
        throw std::bad_alloc();
    // Stored: on a LAN, deflate on one core is slower than the network, and most large files
    // (pictures, video, archives) do not shrink. No block padding: the archive ends where its
    // last record does.
    if (archive_write_set_format_zip(writer_) != ARCHIVE_OK ||
        archive_write_set_options(writer_, "zip:compression=store,zip:hdrcharset=UTF-8") !=
            ARCHIVE_OK ||
        archive_write_set_bytes_per_block(writer_, 0) != ARCHIVE_OK ||
        archive_write_open2(writer_, this, nullptr, &ZipWriter::deliver, nullptr, nullptr) !=
            ARCHIVE_OK) {
        // The text belongs to the writer, so it is copied before the writer is freed. The
        // destructor does not run when a constructor throws, hence the freeing here.
        const std::string why = error();
        stopped_ = true;
        archive_write_free(writer_);
        throw std::runtime_error("zip writer: " + why);
    }
}

ZipWriter::~ZipWriter()
{
    // Freeing an open writer closes it, which would write the central directory.
    stopped_ = true;
    archive_write_free(writer_);
}

ssize_t ZipWriter::deliver(archive* writer, void* self, const void* bytes, std::size_t size)
{
    auto* zip = static_cast<ZipWriter*>(self);
    if (zip->stopped_ || !zip->take(static_cast<const char*>(bytes), size)) {
        archive_set_error(writer, ECANCELED, "the archive's bytes could not go on");
        return -1;
    }
    return static_cast<ssize_t>(size);
}

// With 60 KiB gathered, a 10 KiB piece would exceed 64 KiB, so the 60 go out and the 10 start a
// new batch. A 100 KiB piece also sends the 60 first, which keeps the order, and then goes out
// directly.
bool ZipWriter::take(const char* bytes, std::size_t size)
{
    if (gathered_.size() + size <= kGather) {
        gathered_.insert(gathered_.end(), bytes, bytes + size);
        return true;
    }
    if (!flush())
        return false;
    if (size < kGather) {
        gathered_.insert(gathered_.end(), bytes, bytes + size);
        return true;
    }
    if (!sink_(bytes, size)) {
        sinkFailed_ = true;
        return false;
    }
    return true;
}

bool ZipWriter::flush()
{
    if (gathered_.empty())
        return true;
    if (!sink_(gathered_.data(), gathered_.size())) {
        sinkFailed_ = true;
        return false;
    }
    gathered_.clear();
    return true;
}

bool ZipWriter::header(const std::string& path, unsigned type, mode_t mode, time_t modified,
                       long long size)
{
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    if (!entry)
        return false;
    archive_entry_set_pathname_utf8(entry.get(), path.c_str());
    archive_entry_set_filetype(entry.get(), type);
    // The mask drops the file type bits of a stat mode, as the type is set separately.
    archive_entry_set_perm(entry.get(), mode & 07777);
    archive_entry_set_mtime(entry.get(), modified, 0);
    archive_entry_set_size(entry.get(), size);
    return archive_write_header(writer_, entry.get()) == ARCHIVE_OK;
}

bool ZipWriter::addFolder(const std::string& path, mode_t mode, time_t modified)
{
    return header(path, AE_IFDIR, mode, modified, 0);
}

bool ZipWriter::beginFile(const std::string& path, mode_t mode, time_t modified, long long size)
{
    return header(path, AE_IFREG, mode, modified, size);
}

bool ZipWriter::write(const char* bytes, std::size_t size)
{
    while (size > 0) {
        const la_ssize_t written = archive_write_data(writer_, bytes, size);
        // Fewer bytes than offered may be taken, so the rest is offered again. Zero counts as
        // failure, since the loop would otherwise never end.
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ZipWriter::close()
{
    if (closed_)
        return true;
    closed_ = true;
    // Closing writes the central directory through deliver(), which may leave it in gathered_, so
    // the flush has to follow.
    return archive_write_close(writer_) == ARCHIVE_OK && flush();
}

std::string ZipWriter::error() const
{
    const char* text = archive_error_string(writer_);
    return text != nullptr ? text : "unknown error";
}

} // namespace vantrope
