#pragma once

#include <string>
#include <sys/types.h>

namespace vantrope {

// Which file a path names and how it was when looked at: two stamps differ once the file was
// written, replaced or removed. A missing file has the empty stamp.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const std::string& path);

} // namespace vantrope
