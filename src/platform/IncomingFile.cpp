#include "platform/IncomingFile.h"

#include "platform/NumberedName.h"
#include "platform/PipeToFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vantrope {

namespace {

constexpr std::string_view kHiddenPrefix = ".vantrope-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr int kHiddenRandomChars = 10;
// Past this many files of one name, a folder is more likely a loop gone wrong than a user's.
constexpr int kMaxNumber = 9999;

[[noreturn]] void raiseCreateError(const std::string& folder, int error)
{
    throw std::system_error(error, std::generic_category(), folder);
}

UniqueFd openFolder(const std::string& folder)
{
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool isTemporaryName(std::string_view name)
{
    if (name.size() != kHiddenPrefix.size() + kHiddenRandomChars + kTemporarySuffix.size() ||
        !name.starts_with(kHiddenPrefix) || !name.ends_with(kTemporarySuffix))
        return false;
    for (const char c : name.substr(kHiddenPrefix.size(), kHiddenRandomChars)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// An exclusive flock without waiting. A file system without locks takes none and gives
// nothing away: true, and removeLeftovers, which cannot lock either, leaves the file alone.
bool lockOrUnsupported(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool lockedExclusively(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

IncomingFile::IncomingFile(const std::string& folder) : folder_(openFolder(folder))
{
    if (!folder_)
        raiseCreateError(folder, errno);
    create(folder);
}

IncomingFile::IncomingFile(int folderFd, const std::string& name)
    : folder_(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0))
{
    if (!folder_)
        raiseCreateError(name, errno);
    create(name);
}

void IncomingFile::create(const std::string& folder)
{
    // Unnamed, nobody else can open it: its lock is taken when it gets a hidden name (moveTo).
    fd_.reset(::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        raiseCreateError(folder, errno);

    // No unnamed files here: a hidden name stands in until the file is complete.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
        error = createHidden();
    if (error != 0)
        raiseCreateError(folder, error);
}

IncomingFile::~IncomingFile()
{
    if (!settled_ && !hiddenName_.empty())
        ::unlinkat(folder_.get(), hiddenName_.c_str(), 0);
}

int IncomingFile::createHidden()
{
    const std::string name = freeHiddenName(kTemporarySuffix.data());
    UniqueFd fd(::openat(folder_.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return errno;
    // Between the creation and the lock a sweep may have found the file unlocked and removed
    // it: then the name is no longer this file's, and another is made. The sweep holds the
    // lock only for its look and its removal.
    struct stat status
    {
    };
    if (!lockOrUnsupported(fd.get()) || ::fstat(fd.get(), &status) != 0 || status.st_nlink == 0)
        return EEXIST;
    fd_ = std::move(fd);
    hiddenName_ = name;
    return 0;
}

int IncomingFile::checkName(const std::string& folder, const std::string& name)
{
    UniqueFd dir = openFolder(folder);
    if (!dir)
        return errno;
    return checkName(dir.get(), name);
}

int IncomingFile::checkName(int folderFd, const std::string& name)
{
    return checkName(folderFd, name, ::fpathconf(folderFd, _PC_NAME_MAX));
}

int IncomingFile::checkName(int folderFd, const std::string& name, long nameMax)
{
    if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax))
        return ENAMETOOLONG;
    struct stat status
    {
    };
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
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
        name = kHiddenPrefix;
        for (int i = 0; i < kHiddenRandomChars; ++i)
            name += digits[pick(random)];
        name += suffix;
    } while (::fstatat(folder_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0);
    return name;
}

int IncomingFile::linkAs(const std::string& name)
{
    // AT_EMPTY_PATH needs a privilege that /proc/self/fd does not.
    if (::linkat(fd_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return errno;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

void IncomingFile::settle(const std::string& name)
{
    hiddenName_ = name;
    settled_ = true;
}

int IncomingFile::moveTo(const std::string& name)
{
    if (hiddenName_.empty()) {
        // Locked before the name shows, so that a sweep never takes it for a leftover.
        ::flock(fd_.get(), LOCK_EX | LOCK_NB);
        const std::string hidden = freeHiddenName(kTemporarySuffix.data());
        if (const int error = linkAs(hidden))
            return error;
        hiddenName_ = hidden;
    }
    if (::renameat(folder_.get(), hiddenName_.c_str(), folder_.get(), name.c_str()) != 0)
        return errno;
    settle(name);
    return 0;
}

int IncomingFile::publish(const std::string& name)
{
    // Where the name is free, the unnamed file is linked straight to it: one step, replacing
    // nothing, as the rename would. A file of that name is replaced through a hidden name.
    if (hiddenName_.empty()) {
        const int error = linkAs(name);
        if (error == 0) {
            settle(name);
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return moveTo(name);
}

int IncomingFile::publishNew(const std::string& name)
{
    // A link never replaces anything, so the unnamed file goes straight to its name.
    if (hiddenName_.empty()) {
        const int error = linkAs(name);
        if (error == 0)
            settle(name);
        return error;
    }
    const int from = folder_.get();
    if (::renameat2(from, hiddenName_.c_str(), from, name.c_str(), RENAME_NOREPLACE) == 0) {
        settle(name);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // No such rename here (many network file systems): a second link is as atomic.
    if (::linkat(from, hiddenName_.c_str(), from, name.c_str(), 0) == 0) {
        ::unlinkat(from, hiddenName_.c_str(), 0);
        settle(name);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return errno;
    // Neither: a look before the rename. The receiver publishes one file at a time, so only
    // another program can slip in between.
    struct stat status
    {
    };
    if (::fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return moveTo(name);
}

std::string IncomingFile::publishNumbered(const std::string& name, int& error)
{
    const long nameMax = ::fpathconf(folder_.get(), _PC_NAME_MAX);
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string numbered =
            numberedName(name, number, nameMax > 0 ? static_cast<std::size_t>(nameMax) : 0);
        error = publishNew(numbered);
        if (error == 0)
            return numbered;
        if (error != EEXIST)
            return {};
    }
    return {};
}

std::string IncomingFile::keepPart(const std::string& name, const std::string& replace)
{
    if (!replace.empty() && moveTo(replace) == 0)
        return replace;
    const std::string part = name + ".part";
    int error = publishNew(part);
    if (error == 0)
        return part;
    if (error == EEXIST) {
        const std::string numbered = publishNumbered(part, error);
        if (!numbered.empty())
            return numbered;
    }
    // A hidden part name rather than the temporary one, which a later sweep takes for a
    // leftover; where even that cannot be made, the temporary name keeps the bytes till then.
    const std::string hidden = freeHiddenName(".part");
    if (publishNew(hidden) == 0)
        return hidden;
    if (!hiddenName_.empty()) {
        settled_ = true;
        return hiddenName_;
    }
    return {};
}

std::vector<IncomingFile::Leftover> IncomingFile::removeLeftovers(const std::string& folder)
{
    std::vector<Leftover> removed;
    const UniqueFd dir = openFolder(folder);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (!dir || error)
        return removed;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isTemporaryName(name))
            continue;
        // Opened for writing: where flock is built on record locks (NFS), an exclusive lock
        // needs that.
        const UniqueFd fd(::openat(dir.get(), name.c_str(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status
        {
        };
        if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            !lockedExclusively(fd.get()))
            continue;
        const std::optional<FileIdentity> held = identityOf(fd.get());
        if (held && identityAt(folder + "/" + name) == held &&
            ::unlinkat(dir.get(), name.c_str(), 0) == 0)
            removed.push_back({name, static_cast<long long>(status.st_size)});
    }
    return removed;
}

} // namespace vantrope
