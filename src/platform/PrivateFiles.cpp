/*
 * Keeps folders and files for one user, raising an exception that names the path when something
 * cannot be done. Publishing writes a temporary file in the target's own folder, flushes it and
 * only then renames or links it to the final name, so a reader of that name does not meet
 * half-written content. Reading opens the file first and checks type, owner and mode on the open
 * descriptor, so the file checked is the file read.
 */
#include "platform/PrivateFiles.h"

#include "platform/Exceptions.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error)
{
    throw Exception(what + " " + path + ": " + systemErrorText(error));
}

void makeFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return;
    fail("cannot create the folder", folder, errno);
}

void writeAll(int fd, std::string_view content, const std::string& path)
{
    // write may take only part of the content; what it took is dropped from the front and the rest
    // is tried again.
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail("cannot write", path, errno);
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A new file beside path that nobody else can open: mkstemp creates it with O_EXCL and 0600.
UniqueFd createTemporary(const std::string& path, std::string& temporary)
{
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string_view(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    // The six X are replaced in place, so the buffer has to be writable and end in NUL. The new
    // file shares the folder of path, as rename and link cannot cross file systems.
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        fail("cannot create a file beside", path, errno);
    temporary = name.data();
    if (::fchmod(fd.get(), 0600) != 0) {
        // Saved first, since unlink may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot set the mode of", temporary, error);
    }
    return fd;
}

std::string readAll(int fd, const std::string& path)
{
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("cannot read", path, errno);
        if (got == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

void ensurePrivateFolder(const std::string& folder)
{
    // The search starts at 1 to pass over a leading slash: /a/b/c makes /a, then /a/b, and the
    // call after the loop makes /a/b/c.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        makeFolder(folder.substr(0, slash));
    makeFolder(folder);
    struct stat status
    {
    };
    if (::stat(folder.c_str(), &status) != 0)
        fail("cannot open the folder", folder, errno);
    // mkdir reports EEXIST for a plain file too, so the type still has to be checked.
    if (!S_ISDIR(status.st_mode))
        throw Exception("not a folder: " + folder);
    if (status.st_uid != ::geteuid())
        throw Exception("the folder belongs to another user: " + folder);
}

std::optional<std::string> readPrivateFile(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps open
    // from hanging on a FIFO before the type check.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd && errno == ENOENT)
        return std::nullopt;
    if (!fd)
        fail("cannot open", path, errno);
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0)
        fail("cannot open", path, errno);
    if (!S_ISREG(status.st_mode))
        throw Exception("not a regular file: " + path);
    if (status.st_uid != ::geteuid())
        throw Exception("the file belongs to another user: " + path);
    // Any bit for group or others counts: 0640 & 077 is 040, so the mode becomes 0600, while 0400
    // is left alone.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
        fail("cannot set the mode of", path, errno);
    return readAll(fd.get(), path);
}

bool publishPrivateFile(const std::string& path, const std::string& content, Publish mode)
{
    std::string temporary;
    {
        UniqueFd fd = createTemporary(path, temporary);
        try {
            writeAll(fd.get(), content, temporary);
            if (::fsync(fd.get()) != 0)
                fail("cannot write", temporary, errno);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
    if (mode == Publish::Replace) {
        if (::rename(temporary.c_str(), path.c_str()) == 0)
            return true;
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace", path, error);
    }
    // link() never replaces: of two first starts at once, exactly one puts its file in place.
    const int linked = ::link(temporary.c_str(), path.c_str());
    // Kept for the tests below, as unlink may change errno. The temporary name goes in either
    // case; after a successful link the file lives on under path.
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0)
        return true;
    if (error == EEXIST)
        return false;
    fail("cannot create", path, error);
}

} // namespace vantrope
