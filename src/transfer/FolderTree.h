#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrope {

// An entry of a folder that is left out of what is sent, and why.
struct SkippedEntry
{
    enum class Reason {
        LinkOutside, // a symbolic link that leads out of the folder
        LinkLoop,    // a symbolic link to a folder that holds it
        Unreadable,  // could not be read (error says why; a dangling link is ENOENT)
        Special,     // a socket, FIFO or device
        NameNotUtf8, // its name is not UTF-8, which archive readers would garble
    };

    std::string path; // as it would have been named in the archive: "FOLDER/sub/name"
    Reason reason;
    int error = 0;
};

// What a folder holds, walked once before anything is sent: the folders and regular files to
// archive, in a stable order, and what is left out. Symbolic links that stay inside the folder
// are followed: their target is archived under the link's name, since the Windows receivers
// this goes to cannot unpack links. A link to a folder that holds it would repeat forever and is
// left out.
class FolderTree
{
public:
    struct Entry
    {
        std::string archivePath; // "FOLDER/sub/name", UTF-8; folders end in "/"
        std::string sourcePath;  // absolute, with no symbolic link in it
        bool folder = false;
        mode_t mode = 0;
        time_t modified = 0;
        long long size = 0; // when walked; a file is read as it is when it is opened
    };

    // Raises FileOpenError when the folder itself cannot be read.
    explicit FolderTree(const std::string& path);

    // The last component of the folder's path, the top folder in the archive.
    const std::string& name() const { return name_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<SkippedEntry>& skipped() const { return skipped_; }
    // Of every file, as walked.
    long long totalSize() const { return totalSize_; }

private:
    struct FolderId
    {
        dev_t device;
        ino_t inode;
    };

    void walk(const std::string& source, const std::string& archivePath,
              std::vector<FolderId>& above);
    void addFolder(const std::string& source, const std::string& archivePath,
                   std::vector<FolderId>& above);
    bool inside(const std::string& canonical) const;

    std::string root_;
    std::string name_;
    std::vector<Entry> entries_;
    std::vector<SkippedEntry> skipped_;
    long long totalSize_ = 0;
};

} // namespace vantrope
