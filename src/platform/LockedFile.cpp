#include "platform/LockedFile.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

// 0 for a regular file, else the errno that describes why it is refused.
int notRegularFileError(int fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    return 0;
}

// Stands for opening without sharing: a second holder of the file is refused.
int lockExclusive(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

UniqueFd openForReading(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from hanging the open until its check refuses it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    int error = fd ? 0 : errno;
    if (!error)
        error = notRegularFileError(fd.get());
    if (!error)
        error = lockExclusive(fd.get());
    if (!error && ::fcntl(fd.get(), F_SETFL, 0) != 0)
        error = errno;
    if (error)
        throw FileOpenError(path, error);
    return fd;
}

} // namespace

LockedFile::LockedFile(const std::string& path) : path_(path), fd_(openForReading(path)) {}

ssize_t LockedFile::read(void* buffer, std::size_t size)
{
    ssize_t count;
    do
        count = ::read(fd_.get(), buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

off_t LockedFile::size() const
{
    struct stat status
    {
    };
    if (::fstat(fd_.get(), &status) != 0)
        return -1;
    return status.st_size;
}

} // namespace vantrope
