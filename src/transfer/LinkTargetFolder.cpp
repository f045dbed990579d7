#include "transfer/LinkTargetFolder.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrope {

std::string makeTargetFolder(const std::string& base, const std::string& dir, int& error)
{
    UniqueFd folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = errno;
        return {};
    }
    std::size_t at = 0;
    while (at < dir.size()) {
        std::size_t slash = dir.find('/', at);
        if (slash == std::string::npos)
            slash = dir.size();
        const std::string part = dir.substr(at, slash - at);
        if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            return {};
        }
        // Opened without following a link: a part that is one (or a file) ends here, so the
        // file never lands outside base.
        UniqueFd next(
            ::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            error = errno == ELOOP ? ENOTDIR : errno;
            return {};
        }
        folder = std::move(next);
        at = slash + 1;
    }
    error = 0;
    return dir.empty() ? base : base + "/" + dir;
}

} // namespace vantrope
