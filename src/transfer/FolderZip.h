#pragma once

#include "transfer/FolderTree.h"
#include "transfer/ZipWriter.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrope {

// A folder sent as a zip archive built while it goes out: the folder is walked as the archive
// is written, and each file is read in pieces straight into the archive. What the memory holds
// grows only with the archive's central directory, one record per entry (about 100 bytes and
// its name), and with the names of the folders on the walk's current path.
class FolderZip
{
public:
    // Opens the folder and counts the bytes of its files; raises FileOpenError when it cannot be
    // read.
    explicit FolderZip(const std::string& path);

    // "TOP.zip"
    std::string archiveName() const { return top_ + ".zip"; }
    // The archive goes out as sentName ("NAME.zip", as on the wire). Names in an archive are
    // UTF-8: a folder whose own name is not gets the archive's name for its top folder inside.
    void nameAfter(const std::string& sentName);
    // Of the files to send: as counted before the send, then as they are archived; exact once
    // the archive is complete.
    long long sourceSize() const { return sourceSize_; }
    // What the send left out: folders and files it could not take, and files that could not be
    // opened when their turn came.
    const std::vector<SkippedEntry>& skipped() const { return skipped_; }

    enum class End {
        Complete,
        ReadFailed, // error holds the read's errno
        SinkFailed, // the sink refused bytes
        Changed,    // a file changed while it was read: the archive would not match it
        ArchiveFailed,
    };
    struct Result
    {
        End end = End::Complete;
        long long sourceBytes = 0;  // of the files, put into the archive
        long long archiveBytes = 0; // of the archive, taken by the sink
        long long files = 0;        // put into the archive
        int error = 0;
        std::string entry; // the file being read when it ended otherwise than complete
    };

    // Sees the source bytes archived so far after every piece.
    using Progress = std::function<void(long long sourceBytes)>;

    // Writes the archive into the sink, from the first header to the end of the central
    // directory.
    Result send(const ZipWriter::Sink& sink, const Progress& progress, std::size_t pieceSize);

private:
    FolderTree tree_;
    std::string top_;
    std::vector<SkippedEntry> skipped_;
    long long sourceSize_ = 0;
};

} // namespace vantrope
