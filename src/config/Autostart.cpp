#include "config/Autostart.h"

#include "config/SettingsLocation.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "platform/SystemError.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

// The characters that make an Exec argument need its quotes.
constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`%=";

// An Exec argument as desktop launchers read it. Two layers: the argument's quoting, where
// ", `, $ and \ are escaped with a backslash and % is doubled; then the value's own escapes, as
// the key is a string, where every backslash is doubled once more and a tab, line break or
// carriage return is written as \t, \n or \r.
std::string execArgument(const std::string& path)
{
    const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
        return std::strchr(kReserved, c) != nullptr || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain)
        return path;
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        if (c == '\t')
            quoted += "\\t";
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else
            quoted += c;
    }
    return quoted + "\"";
}

// A string value holds no control characters but the three it has escapes for, and the file
// is UTF-8.
void checkProgramPath(const std::string& program)
{
    const bool control = std::any_of(program.begin(), program.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
    });
    if (control || !isUtf8(program))
        throw AutostartPathError(program);
}

// The entry with its Exec value left out: what every entry this program writes has in common.
std::string withoutExec(const std::string& text)
{
    std::string rest;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        rest += line.rfind("Exec=", 0) == 0 ? std::string("Exec=\n") : line;
        start = end;
    }
    return rest;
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

AutostartPathError::AutostartPathError(std::string program)
    : Exception("a desktop entry cannot start " + program), program_(std::move(program))
{}

std::string autostartEntryPath()
{
    return userConfigFolder() + "/autostart/vantrope.desktop";
}

std::string autostartEntry(const std::string& program)
{
    checkProgramPath(program);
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

AutostartEntry autostartEntryFound()
{
    const std::string path = autostartEntryPath();
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return AutostartEntry::None;
    // Only a plain file with the text this program writes, whatever program it starts; the
    // template is fixed, so an entry the user changed or wrote is someone else's.
    const bool ours =
        S_ISREG(status.st_mode) && withoutExec(readAll(path)) == withoutExec(autostartEntry("/"));
    return ours ? AutostartEntry::Ours : AutostartEntry::Foreign;
}

bool autostartEnabled()
{
    return autostartEntryFound() != AutostartEntry::None;
}

bool setAutostart(bool on, const std::string& program)
{
    const std::string path = autostartEntryPath();
    const AutostartEntry found = autostartEntryFound();
    if (found == AutostartEntry::Foreign)
        return false;
    if (!on) {
        if (found == AutostartEntry::Ours && ::unlink(path.c_str()) != 0 && errno != ENOENT)
            fail(path, errno);
        return true;
    }
    const std::string text = autostartEntry(program.empty() ? executablePath() : program);
    if (readAll(path) == text)
        return true;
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
    const int writeError = errno;
    if (::close(fd) != 0 || written != static_cast<ssize_t>(text.size())) {
        ::unlink(temporary.c_str());
        fail(temporary, written < 0 ? writeError : ENOSPC);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        fail(path, renameError);
    }
    return true;
}

} // namespace vantrope
