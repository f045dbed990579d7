#include "TFileStream.h"

#include "Exceptions.h"
#include "SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

std::string fileCreateErrorMessage(const std::string& path, int error)
{
    return "ファイル " + path + " を作成できません。 " + systemErrorText(error) + " ";
}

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
        throw EFOpenError(fileOpenErrorMessage(path, error));
    return fd;
}

UniqueFd createForWriting(const std::string& path)
{
    // No O_TRUNC: a file that someone else holds must not be emptied by a create that then
    // fails on the lock. O_NOFOLLOW keeps a link from redirecting the write out of the folder.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    int error = fd ? 0 : errno;
    if (!error)
        error = notRegularFileError(fd.get());
    if (!error)
        error = lockExclusive(fd.get());
    if (!error && ::ftruncate(fd.get(), 0) != 0)
        error = errno;
    if (error)
        throw EFCreateError(fileCreateErrorMessage(path, error));
    return fd;
}

} // namespace

std::string fileOpenErrorMessage(const std::string& path, int error)
{
    return "ファイル " + path + " は開けません。 " + systemErrorText(error) + " ";
}

TFileStream::TFileStream(const std::string& path, Mode mode)
    : path_(path), fd_(mode == Mode::OpenRead ? openForReading(path) : createForWriting(path))
{}

ssize_t TFileStream::Read(void* buffer, std::size_t size)
{
    ssize_t count;
    do
        count = ::read(fd_.get(), buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

ssize_t TFileStream::Write(const void* buffer, std::size_t size)
{
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t written = 0;
    while (written < size) {
        ssize_t count = ::write(fd_.get(), bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return -1;
        written += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(written);
}

off_t TFileStream::Size() const
{
    struct stat status
    {
    };
    if (::fstat(fd_.get(), &status) != 0)
        return -1;
    return status.st_size;
}

} // namespace vantrope
