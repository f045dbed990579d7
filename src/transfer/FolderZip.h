#pragma once

#include "transfer/FolderTree.h"
#include "transfer/ZipWriter.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrope {

// A folder sent as a zip archive built while it goes out: each file is read in pieces straight
// into the archive, so memory stays flat whatever the folder holds.
class FolderZip
{
public:
    // Walks the folder; raises FileOpenError when it cannot be read.
    explicit FolderZip(const std::string& path);

    // "FOLDER.zip"
    std::string archiveName() const { return tree_.name() + ".zip"; }
    // Of the files to send, as walked; less whatever is left out when it is opened.
    long long sourceSize() const { return sourceSize_; }
    // What is left out: found by the walk, and files that could not be opened when their turn
    // came.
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
        long long sourceBytes = 0; // of the files, put into the archive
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
    std::vector<SkippedEntry> skipped_;
    long long sourceSize_ = 0;
};

} // namespace vantrope
