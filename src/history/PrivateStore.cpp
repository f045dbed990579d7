#include "history/PrivateStore.h"

#include "history/SqliteDatabase.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

[[noreturn]] void fail(const std::string& what, int error)
{
    throw SqliteError(SQLITE_CANTOPEN, what + ": " + systemErrorText(error));
}

// Makes the folder and those above it that are missing, each 0700 as the XDG base directories
// want them. Existing folders above the store's own are the user's and stay as they are.
void makeFolders(const std::string& folder)
{
    if (folder.empty() || ::mkdir(folder.c_str(), kFolderMode) == 0)
        return;
    if (errno == ENOENT) {
        const auto slash = folder.find_last_of('/');
        makeFolders(slash == std::string::npos ? std::string() : folder.substr(0, slash));
        if (::mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST)
            return;
    } else if (errno == EEXIST) {
        return;
    }
    fail("cannot create its folder " + folder, errno);
}

// Opens without following a link, so that a link planted in the store's place is never
// chmod'ed in its target's stead; only what this user owns can be changed anyway.
// what: how a failure names it.
void tighten(const std::string& path, int flags, mode_t mode, const char* what)
{
    const bool required = what != nullptr;
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (required)
            fail(std::string("cannot open ") + what + " " + path, errno);
        return;
    }
    struct stat status
    {
    };
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if ((status.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        error = errno;
    ::close(fd);
    if (error != 0 && required)
        fail(std::string("cannot make ") + what + " " + path + " private", error);
}

} // namespace

void preparePrivateStore(const std::string& path)
{
    // A store given without a folder (tests, a relative path) leaves the working folder as it is.
    if (const auto slash = path.find_last_of('/'); slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        makeFolders(folder);
        tighten(folder, O_RDONLY | O_DIRECTORY, kFolderMode, "its folder");
    }
    // Made here, before SQLite: it gives its journal files the modes of the store itself.
    tighten(path, O_RDWR | O_CREAT, kFileMode, "the store");
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        tighten(path + suffix, O_RDONLY, kFileMode, nullptr);
}

} // namespace vantrope
