/*
 * Streams the entries found by the folder walk through a ZipWriter into the caller's sink, reusing
 * one buffer for file contents. A file that cannot be opened is skipped and the archive goes on
 * without it. Once a file's header has been started its size is promised, so a later read error or
 * change ends the whole send. The skipped list and the source size are adjusted along the way and
 * are final only after send returns.
 */
#include "transfer/FolderZip.h"

#include "platform/UniqueFd.h"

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

// skipped_ is a copy because send adds to it; tree_ has to be declared first, as the other two are
// initialized from it.
FolderZip::FolderZip(const std::string& path)
    : tree_(path), skipped_(tree_.skipped()), sourceSize_(tree_.totalSize())
{}

FolderZip::Result FolderZip::send(const ZipWriter::Sink& sink, const Progress& progress,
                                  std::size_t pieceSize)
{
    Result result;
    ZipWriter zip(sink);
    const auto stop = [&](End end, int error, const std::string& entry) {
        result.end = end;
        result.error = error;
        result.entry = entry;
        return result;
    };
    const auto archiveFailure = [&](const std::string& entry) {
        return stop(zip.sinkFailed() ? End::SinkFailed : End::ArchiveFailed, 0, entry);
    };
    // pieceSize must be above zero: an empty buffer makes read return 0, which is taken below for
    // a file that shrank.
    std::vector<char> piece(pieceSize);
    for (const FolderTree::Entry& entry : tree_.entries()) {
        if (entry.folder) {
            if (!zip.addFolder(entry.archivePath, entry.mode, entry.modified))
                return archiveFailure(entry.archivePath);
            continue;
        }
        // No link is followed here: the walk resolved them, and one put in place since is not
        // what it found.
        UniqueFd file(
            ::open(entry.sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat opened;
        int error = file ? 0 : errno;
        if (!error && ::fstat(file.get(), &opened) != 0)
            error = errno;
        // O_NONBLOCK keeps the open from hanging on a FIFO that has taken the file's place since
        // the walk; this check then leaves it out.
        if (!error && !S_ISREG(opened.st_mode))
            error = EINVAL;
        if (error) {
            skipped_.push_back({entry.archivePath, SkippedEntry::Reason::Unreadable, error});
            sourceSize_ -= entry.size;
            continue;
        }
        // The walked size gives way to the present one: 100 bytes walked and 130 found raise the
        // total by 30.
        sourceSize_ += opened.st_size - entry.size;
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!zip.beginFile(entry.archivePath, opened.st_mode, opened.st_mtim.tv_sec,
                           opened.st_size))
            return archiveFailure(entry.archivePath);
        // Reads stop at the size given to beginFile, so a file that grows meanwhile cannot overrun
        // it.
        long long left = opened.st_size;
        while (left > 0) {
            const ssize_t count = ::read(file.get(), piece.data(),
                                         static_cast<std::size_t>(std::min<long long>(
                                             left, static_cast<long long>(piece.size()))));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return stop(End::ReadFailed, errno, entry.archivePath);
            // Shorter than its header says: the archive would be corrupt.
            if (count == 0)
                return stop(End::Changed, 0, entry.archivePath);
            if (!zip.write(piece.data(), static_cast<std::size_t>(count)))
                return archiveFailure(entry.archivePath);
            left -= count;
            result.sourceBytes += count;
            if (progress)
                progress(result.sourceBytes);
        }
        // Finds changes that the byte count misses, such as a rewrite at equal length. The pread
        // past the promised size must hit the end of the file; a byte there means that it grew.
        struct stat now;
        char beyond;
        if (::fstat(file.get(), &now) != 0 || !sameState(opened, now) ||
            ::pread(file.get(), &beyond, 1, opened.st_size) != 0)
            return stop(End::Changed, 0, entry.archivePath);
    }
    if (!zip.close())
        return archiveFailure({});
    return result;
}

} // namespace vantrope
