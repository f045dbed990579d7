/*
 * Turns starting at login on and off by creating or deleting one desktop entry in the user's
 * config folder. That file is the only state, so the answer to whether autostart is on comes from
 * looking for it each time. Switching on builds the complete text first and compares it with the
 * file, which makes repeated calls free of writes. Failed file operations while switching leave as
 * an Exception naming the path concerned.
 */
#include "config/Autostart.h"

#include "config/SettingsLocation.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

// An Exec argument as desktop launchers read it: quoted where it holds anything
// but plain characters, with the quoting's own characters escaped, and every backslash doubled
// once more because the value is a string.
std::string execArgument(const std::string& path)
{
    // A path with none of these characters, such as /usr/bin/vantrope, goes in unquoted; a single
    // space is enough for the quoting below.
    const bool plain = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`%=") == std::string::npos;
    if (plain)
        return path;
    std::string quoted = "\"";
    // The escapes must survive two readings, first as a string and then as a quoted argument. So $
    // is written as \\$, which becomes \$ and then $, and one backslash is written as four. A
    // percent sign is doubled because a single one would start a field code.
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A file that cannot be opened reads as empty. Since the entry's text is never empty, setAutostart
// then sees a difference and writes the file.
std::string readAll(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return text;
}

[[noreturn]] void fail(const std::string& path, int error)
{
    throw Exception(path + ": " + systemErrorText(error));
}

} // namespace

std::string autostartEntryPath()
{
    return userConfigFolder() + "/autostart/vantrope.desktop";
}

std::string autostartEntry(const std::string& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vantrope\n"
           "Comment=Hand files to another desktop over TCP\n"
           "Exec=" +
           execArgument(program) +
           "\n"
           "Icon=vantrope\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool autostartEnabled()
{
    struct stat status
    {
    };
    // Only existence counts, not the content: an entry whose Exec line names another path is also
    // reported as enabled.
    return ::stat(autostartEntryPath().c_str(), &status) == 0;
}

void setAutostart(bool on, const std::string& program)
{
    const std::string path = autostartEntryPath();
    if (!on) {
        // An entry that is already gone is the wanted state, not a failure.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            fail(path, errno);
        return;
    }
    const std::string text = autostartEntry(program.empty() ? executablePath() : program);
    if (readAll(path) == text)
        return;
    const std::string folder = path.substr(0, path.rfind('/'));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        fail(folder, error.value());
    // Written beside and renamed, so a session starting meanwhile never reads half an entry.
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(temporary, errno);
    const ssize_t written = ::write(fd, text.data(), text.size());
    // Kept now because close may overwrite errno before it is reported.
    const int writeError = errno;
    if (::close(fd) != 0 || written != static_cast<ssize_t>(text.size())) {
        ::unlink(temporary.c_str());
        // A short write sets no errno, so a count below the text's size is reported as a full
        // disk.
        fail(temporary, written < 0 ? writeError : ENOSPC);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before the unlink, which may set errno itself.
        const int renameError = errno;
        ::unlink(temporary.c_str());
        fail(path, renameError);
    }
}

} // namespace vantrope
