#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

FileIdentity identityFrom(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> identityOf(int fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

std::optional<FileIdentity> identityAt(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

bool removeIfSame(const std::string& path, const FileIdentity& identity)
{
    // Nothing in this program puts another file under such a name between the look and the
    // removal; the look guards against what a user or another program did since.
    return identityAt(path) == identity && ::unlink(path.c_str()) == 0;
}

} // namespace vantrope
