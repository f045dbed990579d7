/*
 * Makes and opens the folders that received files go in, and keeps them open for reuse.
 * makeTargetFolder goes down from base one part at a time, each relative to the descriptor of the
 * one before. TargetFolders keeps the result by base and dir; open asks find first, which drops an
 * entry whose path no longer leads to the same folder.
 */
#include "transfer/LinkTargetFolder.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

std::string makeTargetFolder(const std::string& base, const std::string& dir, int& error,
                             UniqueFd* opened)
{
    // Base must exist already and may itself be a link; the rule against links holds for the parts
    // of dir.
    UniqueFd folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = errno;
        return {};
    }
    std::size_t at = 0;
    // For "a/b" the parts are "a", then "b" with slash set to the size 3, and at becomes 4, which
    // ends the loop. An empty dir skips it.
    while (at < dir.size()) {
        std::size_t slash = dir.find('/', at);
        if (slash == std::string::npos)
            slash = dir.size();
        const std::string part = dir.substr(at, slash - at);
        // EEXIST is no failure, since the part may be there already; the open below finds out
        // whether it is a folder.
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
    if (opened)
        *opened = std::move(folder);
    return dir.empty() ? base : base + "/" + dir;
}

namespace {

bool stillAtItsPath(const TargetFolders::Folder& folder)
{
    struct stat status
    {
    };
    // Device and inode together identify the folder, so another one made at the same path does not
    // pass.
    return ::fstatat(AT_FDCWD, folder.path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode) && status.st_dev == folder.device &&
           status.st_ino == folder.inode;
}

} // namespace

const TargetFolders::Folder* TargetFolders::find(const std::string& base, const std::string& dir)
{
    // A path cannot contain a NUL, so different pairs of base and dir never share a key.
    const auto found = folders_.find(base + '\0' + dir);
    if (found == folders_.end())
        return nullptr;
    if (stillAtItsPath(found->second))
        return &found->second;
    folders_.erase(found);
    return nullptr;
}

const TargetFolders::Folder* TargetFolders::open(const std::string& base, const std::string& dir,
                                                 int& error)
{
    error = 0;
    if (const Folder* found = find(base, dir))
        return found;
    const std::string key = base + '\0' + dir;
    Folder folder;
    folder.path = makeTargetFolder(base, dir, error, &folder.fd);
    struct stat status
    {
    };
    if (folder.path.empty())
        return nullptr;
    if (::fstat(folder.fd.get(), &status) != 0) {
        error = errno;
        return nullptr;
    }
    folder.device = status.st_dev;
    folder.inode = status.st_ino;
    folder.nameMax = ::fpathconf(folder.fd.get(), _PC_NAME_MAX);
    // Map entries stay where they are as others are added, so the pointer holds until find erases
    // this one.
    return &(folders_[key] = std::move(folder));
}

} // namespace vantrope
