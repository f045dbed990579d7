#include "IncomingFile.h"

#include "PipeToFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vantrope {

namespace {

[[noreturn]] void raiseCreateError(const std::string& folder, int error)
{
    throw std::system_error(error, std::generic_category(), folder);
}

UniqueFd openFolder(const std::string& folder)
{
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

IncomingFile::IncomingFile(const std::string& folder) : folder_(openFolder(folder))
{
    if (!folder_)
        raiseCreateError(folder, errno);
    fd_.reset(::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        raiseCreateError(folder, errno);

    // No unnamed files here: a hidden name stands in until the file is complete.
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        hiddenName_ = freeHiddenName(".tmp");
        fd_.reset(::openat(folder_.get(), hiddenName_.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd_ && errno != EEXIST)
            break;
    }
    if (!fd_)
        raiseCreateError(folder, errno);
}

IncomingFile::~IncomingFile()
{
    if (!settled_ && !hiddenName_.empty())
        ::unlinkat(folder_.get(), hiddenName_.c_str(), 0);
}

int IncomingFile::checkName(const std::string& folder, const std::string& name)
{
    UniqueFd dir = openFolder(folder);
    if (!dir)
        return errno;
    const long nameMax = ::fpathconf(dir.get(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax))
        return ENAMETOOLONG;
    struct stat status
    {
    };
    if (::fstatat(dir.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode))
        return EISDIR;
    return 0;
}

bool IncomingFile::write(const char* bytes, std::size_t size, int& error)
{
    while (size > 0) {
        const ssize_t count = ::write(fd_.get(), bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : ENOSPC;
            return false;
        }
        size_ += count;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool IncomingFile::writeFromPipe(int pipeRead, std::size_t count, int& error)
{
    const std::size_t moved = movePipeToFile(pipeRead, fd_.get(), count, spliceRefused_, error);
    size_ += static_cast<long long>(moved);
    return moved == count;
}

std::string IncomingFile::freeHiddenName(const char* suffix) const
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof digits - 2);
    std::string name;
    struct stat status
    {
    };
    do {
        name = ".vantrope-";
        for (int i = 0; i < 10; ++i)
            name += digits[pick(random)];
        name += suffix;
    } while (::fstatat(folder_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0);
    return name;
}

int IncomingFile::linkHidden(const std::string& hidden)
{
    // AT_EMPTY_PATH needs a privilege that /proc/self/fd does not.
    if (::linkat(fd_.get(), "", folder_.get(), hidden.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), hidden.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

int IncomingFile::moveTo(const std::string& name)
{
    if (hiddenName_.empty()) {
        const std::string hidden = freeHiddenName(".tmp");
        if (const int error = linkHidden(hidden))
            return error;
        hiddenName_ = hidden;
    }
    if (::renameat(folder_.get(), hiddenName_.c_str(), folder_.get(), name.c_str()) != 0)
        return errno;
    hiddenName_ = name;
    settled_ = true;
    return 0;
}

int IncomingFile::publish(const std::string& name)
{
    return moveTo(name);
}

std::string IncomingFile::keepPart(const std::string& name)
{
    const std::string part = name + ".part";
    if (moveTo(part) == 0)
        return part;
    if (!hiddenName_.empty()) {
        settled_ = true;
        return hiddenName_;
    }
    const std::string hidden = freeHiddenName(".part");
    if (linkHidden(hidden) != 0)
        return {};
    hiddenName_ = hidden;
    settled_ = true;
    return hidden;
}

} // namespace vantrope
