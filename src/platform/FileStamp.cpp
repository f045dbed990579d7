/*
 * Records a file's identity, size and modification time through stat, which follows symbolic
 * links; any failure of it, not just a missing file, gives the empty stamp.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace vantrope {

FileStamp fileStamp(const std::string& path)
{
    struct stat status
    {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return {};
    return {.exists = true,
            .device = status.st_dev,
            .inode = status.st_ino,
            .size = status.st_size,
            .modifiedNs = static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000 +
                          status.st_mtim.tv_nsec};
}

} // namespace vantrope
