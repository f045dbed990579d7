/*
 * Walks a folder depth first, from its resolved root, into a flat list of what to archive and a
 * second list of what is left out. Failures on the root are raised by the constructor; below it,
 * walk and addFolder call each other and record a failure as a skipped entry, so one bad item does
 * not end the walk. A folder is listed before its contents. Source paths stay free of links
 * because a followed link is swapped for its resolved target, while the archive path keeps the
 * link's own name.
 */
#include "transfer/FolderTree.h"

#include "platform/Exceptions.h"
#include "platform/LockedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace vantrope {

namespace {

struct DirCloser
{
    // unique_ptr calls this only for a non-null pointer, so a failed opendir needs no special
    // case.
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// realpath(3): the path with every link, "." and ".." resolved; empty with errno set when it
// does not resolve.
std::string canonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Decodes each sequence to its code point, since well-formed bytes can still spell a forbidden
// value. E3 81 82 gives 0x3042 and passes; E0 80 AF gives 0x2F, which needs no three bytes, and is
// refused. Empty text is valid.
bool validUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        int follow;
        char32_t code;
        if (lead < 0x80)
            continue;
        // C0 and C1 are not accepted as leads: they could only spell values below 0x80, so
        // two-byte forms need no overlong check further down.
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (end - p < follow)
            return false;
        for (int i = 0; i < follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += follow;
        // Overlong forms, surrogates and what lies beyond Unicode.
        if ((follow == 2 && code < 0x800) || (follow == 3 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
    }
    return true;
}

// The folder's own name: the last component the caller gave, or, for ".", ".." or "/", the
// one it resolves to.
std::string folderName(const std::string& given, const std::string& canonical)
{
    // "/data/photos//" is cut to "/data/photos" and gives "photos". The size check keeps a lone
    // "/" from being emptied.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        name = canonical.substr(canonical.rfind('/') + 1);
    return name;
}

} // namespace

FolderTree::FolderTree(const std::string& path)
{
    root_ = canonicalPath(path);
    struct stat status;
    if (root_.empty() || ::stat(root_.c_str(), &status) != 0)
        throw FileOpenError(path, errno);
    if (!S_ISDIR(status.st_mode))
        throw FileOpenError(path, ENOTDIR);
    // addFolder would only note an unreadable folder as skipped; opening the root here first turns
    // that into an exception for the caller.
    DirHandle probe(::opendir(root_.c_str()));
    if (!probe)
        throw FileOpenError(path, errno);
    probe.reset();
    name_ = folderName(path, root_);
    std::vector<FolderId> above;
    addFolder(root_, name_, above);
}

bool FolderTree::inside(const std::string& canonical) const
{
    if (root_ == "/")
        return true;
    // The character after the prefix must be a slash: with root "/a/b", "/a/b/c" is inside but
    // "/a/bc" is not.
    return canonical == root_ ||
           (canonical.size() > root_.size() && canonical.compare(0, root_.size(), root_) == 0 &&
            canonical[root_.size()] == '/');
}

void FolderTree::addFolder(const std::string& source, const std::string& archivePath,
                           std::vector<FolderId>& above)
{
    struct stat status;
    if (::stat(source.c_str(), &status) != 0) {
        skipped_.push_back({archivePath, SkippedEntry::Reason::Unreadable, errno});
        return;
    }
    // above holds only the folders open on the current branch, compared by device and inode. A
    // link to one of them would recurse without end, while a link to a folder beside them is
    // archived a second time under its own name.
    for (const FolderId& id : above) {
        if (id.device == status.st_dev && id.inode == status.st_ino) {
            skipped_.push_back({archivePath, SkippedEntry::Reason::LinkLoop, 0});
            return;
        }
    }
    DirHandle dir(::opendir(source.c_str()));
    if (!dir) {
        skipped_.push_back({archivePath, SkippedEntry::Reason::Unreadable, errno});
        return;
    }
    entries_.push_back(
        {archivePath + "/", source, true, status.st_mode & 07777, status.st_mtim.tv_sec, 0});
    above.push_back({status.st_dev, status.st_ino});
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int readError = errno;
    // Closed before descending, so a deep tree does not hold one descriptor per level. errno is
    // saved above because closing may change it.
    dir.reset();
    if (readError != 0)
        skipped_.push_back({archivePath, SkippedEntry::Reason::Unreadable, readError});
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        walk(source + (source == "/" ? "" : "/") + name, archivePath + "/" + name, above);
    above.pop_back();
}

void FolderTree::walk(const std::string& source, const std::string& archivePath,
                      std::vector<FolderId>& above)
{
    using Reason = SkippedEntry::Reason;
    if (!validUtf8(archivePath)) {
        skipped_.push_back({archivePath, Reason::NameNotUtf8, 0});
        return;
    }
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0) {
        skipped_.push_back({archivePath, Reason::Unreadable, errno});
        return;
    }
    std::string target = source;
    if (S_ISLNK(status.st_mode)) {
        target = canonicalPath(source);
        if (target.empty()) {
            skipped_.push_back({archivePath, Reason::Unreadable, errno});
            return;
        }
        if (!inside(target)) {
            skipped_.push_back({archivePath, Reason::LinkOutside, 0});
            return;
        }
        // Until here status describes the link itself; the type, mode, time and size used below
        // must be the target's.
        if (::stat(target.c_str(), &status) != 0) {
            skipped_.push_back({archivePath, Reason::Unreadable, errno});
            return;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        addFolder(target, archivePath, above);
    } else if (S_ISREG(status.st_mode)) {
        entries_.push_back({archivePath, target, false, status.st_mode & 07777,
                            status.st_mtim.tv_sec, static_cast<long long>(status.st_size)});
        totalSize_ += status.st_size;
    } else {
        skipped_.push_back({archivePath, Reason::Special, 0});
    }
}

} // namespace vantrope
