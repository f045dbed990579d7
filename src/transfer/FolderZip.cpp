#include "transfer/FolderZip.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

bool sameState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

FolderZip::FolderZip(const std::string& path) : tree_(path), top_(tree_.name())
{
    // Counted before anything goes out, for the progress; the send walks the folder again.
    tree_.walk(top_, false,
               [this](const FolderTree::Item& item) {
                   if (!item.folder)
                       sourceSize_ += item.status.st_size;
                   return true;
               },
               {});
}

void FolderZip::nameAfter(const std::string& sentName)
{
    const std::string suffix = ".zip";
    if (isUtf8(tree_.name()) || sentName.size() <= suffix.size() ||
        sentName.compare(sentName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    top_ = sentName.substr(0, sentName.size() - suffix.size());
}

FolderZip::Result FolderZip::send(const ZipWriter::Sink& sink, const Progress& progress,
                                  std::size_t pieceSize)
{
    Result result;
    skipped_.clear();
    ZipWriter zip([&](const char* bytes, std::size_t size) {
        if (!sink(bytes, size))
            return false;
        result.archiveBytes += static_cast<long long>(size);
        return true;
    });
    const auto stop = [&](End end, int error, const std::string& entry) {
        result.end = end;
        result.error = error;
        result.entry = entry;
        return false;
    };
    const auto archiveFailure = [&](const std::string& entry) {
        return stop(zip.sinkFailed() ? End::SinkFailed : End::ArchiveFailed, 0, entry);
    };
    std::vector<char> piece(pieceSize);
    // The size counted beforehand, kept at least at what this archive will hold so far.
    const long long counted = sourceSize_;
    const auto archiveFile = [&](const FolderTree::Item& item) {
        const struct stat& opened = item.status;
        sourceSize_ = std::max(counted, result.sourceBytes + opened.st_size);
        ::posix_fadvise(item.file, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!zip.beginFile(item.archivePath, opened.st_mode, opened.st_mtim.tv_sec, opened.st_size))
            return archiveFailure(item.archivePath);
        long long left = opened.st_size;
        while (left > 0) {
            const ssize_t count = ::read(item.file, piece.data(),
                                         static_cast<std::size_t>(std::min<long long>(
                                             left, static_cast<long long>(piece.size()))));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return stop(End::ReadFailed, errno, item.archivePath);
            // Shorter than its header says: the archive would be corrupt.
            if (count == 0)
                return stop(End::Changed, 0, item.archivePath);
            if (!zip.write(piece.data(), static_cast<std::size_t>(count)))
                return archiveFailure(item.archivePath);
            left -= count;
            result.sourceBytes += count;
            if (progress)
                progress(result.sourceBytes);
        }
        struct stat now;
        char beyond;
        if (::fstat(item.file, &now) != 0 || !sameState(opened, now) ||
            ::pread(item.file, &beyond, 1, opened.st_size) != 0)
            return stop(End::Changed, 0, item.archivePath);
        ++result.files;
        return true;
    };
    const bool walked = tree_.walk(
        top_, true,
        [&](const FolderTree::Item& item) {
            if (!item.folder)
                return archiveFile(item);
            return zip.addFolder(item.archivePath, item.status.st_mode, item.status.st_mtim.tv_sec)
                       ? true
                       : archiveFailure(item.archivePath);
        },
        [this](SkippedEntry entry) { skipped_.push_back(std::move(entry)); });
    if (!walked)
        return result;
    if (!zip.close()) {
        archiveFailure({});
        return result;
    }
    sourceSize_ = result.sourceBytes;
    return result;
}

} // namespace vantrope
