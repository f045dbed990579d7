#pragma once

#include "platform/UniqueFd.h"
#include "platform/Utf8.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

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

// A folder opened once, by its descriptor, and walked from that descriptor alone: every entry
// is looked at and opened relative to the folder that holds it, without following a link, so
// whatever the walk hands out lies under the folder as it was opened, even when a sub-folder is
// swapped for a link meanwhile. Symbolic links that stay inside the folder are followed: their
// target is handed out under the link's name, since the Windows receivers this goes to cannot
// unpack links. Where a link leads is worked out component by component through descriptors as
// well. A link to a folder that holds it would repeat forever and is left out.
//
// The walk keeps nothing of what it has handed out: its memory is one descriptor and the sorted
// names of one folder per level of the folder being walked.
class FolderTree
{
public:
    struct Item
    {
        const std::string& archivePath; // "TOP/sub/name"; folders end in "/"
        bool folder;
        const struct stat& status; // of the folder, or of the file as opened
        int file;                  // the file, open for reading; -1 for a folder or unopened
    };
    // Returns false to end the walk.
    using Visit = std::function<bool(const Item& item)>;
    using Skip = std::function<void(SkippedEntry entry)>;

    // Raises FileOpenError when the folder itself cannot be read.
    explicit FolderTree(const std::string& path);

    // The last component of the folder's path, as the file system holds it.
    const std::string& name() const { return name_; }

    // Hands out the folders and regular files in a stable order, each folder before what it
    // holds, named under top, and what is left out to skip (which may be empty). With
    // openFiles, each file is opened (never through a link) and checked to be a regular file.
    // Returns false when visit ended the walk.
    bool walk(const std::string& top, bool openFiles, const Visit& visit, const Skip& skip) const;

private:
    friend class FolderWalk;

    UniqueFd root_;
    std::string rootPath_; // canonical, when opened: where absolute links may lead inside
    std::string name_;
};

} // namespace vantrope
