#include "platform/FileReplacement.h"

#include "platform/Exceptions.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace vantrope {

namespace {

[[noreturn]] void fail(const std::string& path, int error)
{
    throw Exception(path + ": " + systemErrorText(error));
}

mode_t currentUmask()
{
    // umask() can only be read by setting it, which would race with other threads creating
    // files; the kernel also reports it here.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(value);
    }
    return 022;
}

// A temporary file beside the target that is removed unless it was renamed into place.
class TempFile
{
public:
    // Check created(); error() then says why not.
    explicit TempFile(const std::string& target) : path_(target + ".XXXXXX")
    {
        fd_.reset(::mkostemp(path_.data(), O_CLOEXEC));
        if (!fd_)
            error_ = errno;
    }
    ~TempFile()
    {
        if (created() && !committed_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool created() const { return error_ == 0; }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    int close() { return ::close(fd_.release()); }
    void committed() { committed_ = true; }

private:
    std::string path_;
    UniqueFd fd_;
    int error_ = 0;
    bool committed_ = false;
};

void writeAll(int fd, std::string_view data, const std::string& path)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string folderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void writeAllAt(int fd, std::string_view data, const std::string& path)
{
    off_t offset = 0;
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
}

void syncFolderOf(const std::string& path)
{
    UniqueFd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Writes into the existing file itself: its owner, mode and hard links stay as they are. Used
// where the folder allows no new file or the owner could not be kept by a replacement.
void overwriteInPlace(const std::string& path, const std::string& content)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd)
        fail(path, errno);
    writeAllAt(fd.get(), content, path);
    if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0)
        fail(path, errno);
    if (::fsync(fd.get()) != 0)
        fail(path, errno);
}

enum class Replaced { Yes, NotAllowed };

// A temporary file beside the target, renamed over it. NotAllowed when the folder takes no new
// file or the old file's owner and group cannot be given to the new one.
Replaced replaceAtomically(const std::string& path, const std::string& content,
                           const std::optional<struct stat>& old)
{
    TempFile temp(path);
    if (!temp.created()) {
        if (old && isPermissionError(temp.error()))
            return Replaced::NotAllowed;
        fail(path, temp.error());
    }
    writeAll(temp.fd(), content, path);
    if (old) {
        // The owner goes first because changing it may clear mode bits.
        if (::fchown(temp.fd(), old->st_uid, old->st_gid) != 0) {
            if (errno == EPERM)
                return Replaced::NotAllowed;
            fail(path, errno);
        }
        if (::fchmod(temp.fd(), old->st_mode & 07777) != 0)
            fail(path, errno);
    } else if (::fchmod(temp.fd(), 0666 & ~currentUmask()) != 0) {
        fail(path, errno);
    }
    if (::fsync(temp.fd()) != 0)
        fail(path, errno);
    if (temp.close() != 0)
        fail(path, errno);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        // A sticky folder lets only the file's owner replace it.
        if (old && isPermissionError(errno))
            return Replaced::NotAllowed;
        fail(path, errno);
    }
    temp.committed();
    syncFolderOf(path);
    return Replaced::Yes;
}

} // namespace

void replaceFile(const std::string& path, const std::string& content,
                 const std::optional<struct stat>& old)
{
    if (old && old->st_nlink > 1) {
        overwriteInPlace(path, content);
        return;
    }
    if (replaceAtomically(path, content, old) == Replaced::NotAllowed)
        overwriteInPlace(path, content);
}

std::string writeTarget(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::optional<struct stat> replaceableFile(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail(path, errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode))
        fail(path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (::access(path.c_str(), W_OK) != 0)
        fail(path, errno);
    // access() grants everything to root; a file without any write bit is still read-only.
    if ((status.st_mode & 0222) == 0)
        fail(path, EACCES);
    return status;
}

} // namespace vantrope
