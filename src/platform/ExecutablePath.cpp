#include "platform/ExecutablePath.h"

#include "platform/Exceptions.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

std::mutex overrideMutex;
std::optional<std::string> overridePath;

// Once the program's file has been replaced or removed (every package upgrade does this), the
// kernel appends " (deleted)" to the link text. The path still names where the program was
// started from, which is what the settings location depends on. A file that really carries the
// suffix in its name still exists under it.
std::string withoutDeletedMark(std::string path)
{
    static constexpr std::string_view kMark = " (deleted)";
    struct stat status
    {
    };
    if (path.size() > kMark.size() && path.ends_with(kMark) && ::lstat(path.c_str(), &status) != 0)
        path.resize(path.size() - kMark.size());
    return path;
}

std::string readOwnExecutable()
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw Exception("/proc/self/exe: " + systemErrorText(errno));
        // readlink does not say whether it cut the link text; a full buffer may mean it did.
        if (static_cast<std::size_t>(length) < buffer.size())
            return withoutDeletedMark(std::string(buffer.data(), static_cast<std::size_t>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string executablePath()
{
    {
        std::lock_guard lock(overrideMutex);
        if (overridePath)
            return *overridePath;
    }
    return readOwnExecutable();
}

void setExecutablePathOverride(std::optional<std::string> path)
{
    std::lock_guard lock(overrideMutex);
    overridePath = std::move(path);
}

std::string executableFolder()
{
    std::string path = executablePath();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string applicationTitle(const std::string& executable)
{
    std::size_t slash = executable.rfind('/');
    std::string title = slash == std::string::npos ? executable : executable.substr(slash + 1);
    title = title.substr(0, title.find('.'));
    // Only ASCII letters change; bytes of multi-byte UTF-8 characters are all 0x80 or above.
    for (std::size_t i = 1; i < title.size(); ++i) {
        char& c = title[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return title;
}

std::string applicationTitle()
{
    return applicationTitle(executablePath());
}

} // namespace vantrope
