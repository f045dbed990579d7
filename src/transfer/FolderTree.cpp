#include "transfer/FolderTree.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

// How many links one link may lead through, as the kernel allows.
constexpr int kMaxLinkHops = 40;

// realpath(3): the path with every link, "." and ".." resolved; empty with errno set when it
// does not resolve.
std::string canonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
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

int openFolderAt(int dir, const std::string& name)
{
    return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in a folder but "." and "..", sorted, in one buffer: a folder of many entries
// costs little more than their names.
class Listing
{
public:
    explicit Listing(int dir)
    {
        // A stream of its own, so the folder's descriptor stays for opening what it holds.
        UniqueFd copy(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* stream = copy ? ::fdopendir(copy.get()) : nullptr;
        if (stream == nullptr) {
            error_ = errno;
            return;
        }
        copy.release();
        errno = 0;
        while (const dirent* item = ::readdir(stream)) {
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            starts_.push_back(names_.size());
            names_.append(item->d_name);
            names_.push_back('\0');
        }
        error_ = errno;
        ::closedir(stream);
        std::sort(starts_.begin(), starts_.end(), [this](std::size_t a, std::size_t b) {
            return std::strcmp(names_.c_str() + a, names_.c_str() + b) < 0;
        });
    }

    std::size_t size() const { return starts_.size(); }
    const char* operator[](std::size_t index) const { return names_.c_str() + starts_[index]; }
    // errno of a listing that could not be read to its end; 0 when it was.
    int error() const { return error_; }

private:
    std::string names_;
    std::vector<std::size_t> starts_;
    int error_ = 0;
};

std::deque<std::string> components(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::optional<std::string> readLink(int dir, const std::string& name)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dir, name.c_str(), text.data(), text.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace

// One walk of a tree: the folders it is inside, by identity, to tell a link that leads back up.
class FolderWalk
{
public:
    FolderWalk(const FolderTree& tree, bool openFiles, const FolderTree::Visit& visit,
               const FolderTree::Skip& skip)
        : tree_(tree), openFiles_(openFiles), visit_(visit), skip_(skip)
    {}

    bool run(const std::string& top)
    {
        struct stat status;
        if (::fstat(tree_.root_.get(), &status) != 0) {
            skipped(top, SkippedEntry::Reason::Unreadable, errno);
            return true;
        }
        return folder(tree_.root_.get(), status, {}, top);
    }

private:
    // Where an entry lies: the names of the folders from the top down to it, with a descriptor
    // of each folder among them.
    struct Place
    {
        std::vector<std::string> names;
        std::vector<UniqueFd> folders; // of names[0], names[1], ...; the last may be missing

        int folderOf(std::size_t depth, int root) const
        {
            return depth == 0 ? root : folders[depth - 1].get();
        }
    };

    struct FolderId
    {
        dev_t device;
        ino_t inode;
    };

    void skipped(const std::string& path, SkippedEntry::Reason reason, int error)
    {
        if (skip_)
            skip_({path, reason, error});
    }

    bool folder(int fd, const struct stat& status, const std::vector<std::string>& at,
                const std::string& archivePath);
    bool entry(int dir, const std::vector<std::string>& at, const std::string& name,
               const std::string& archivePath, bool throughLink);
    bool file(int dir, const std::string& name, const struct stat& status,
              const std::string& archivePath);
    bool link(int dir, const std::vector<std::string>& at, const std::string& name,
              const std::string& archivePath);
    std::optional<Place> resolve(const std::vector<std::string>& at, const std::string& target,
                                 SkippedEntry::Reason& reason, int& error) const;
    bool absoluteInside(const std::string& text, std::deque<std::string>& left) const;
    bool openAll(const std::vector<std::string>& names, Place& place) const;

    const FolderTree& tree_;
    bool openFiles_;
    const FolderTree::Visit& visit_;
    const FolderTree::Skip& skip_;
    std::vector<FolderId> above_;
};

bool FolderWalk::folder(int fd, const struct stat& status, const std::vector<std::string>& at,
                        const std::string& archivePath)
{
    for (const FolderId& id : above_) {
        if (id.device == status.st_dev && id.inode == status.st_ino) {
            skipped(archivePath, SkippedEntry::Reason::LinkLoop, 0);
            return true;
        }
    }
    if (!visit_({archivePath + "/", true, status, -1}))
        return false;
    const Listing listing(fd);
    if (listing.error() != 0)
        skipped(archivePath, SkippedEntry::Reason::Unreadable, listing.error());
    above_.push_back({status.st_dev, status.st_ino});
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::string name = listing[i];
        const std::string path = archivePath + "/" + name;
        if (!isUtf8(name)) {
            skipped(path, SkippedEntry::Reason::NameNotUtf8, 0);
            continue;
        }
        if (!entry(fd, at, name, path, false)) {
            above_.pop_back();
            return false;
        }
    }
    above_.pop_back();
    return true;
}

// Looked at and opened as what it is, without following a link: one put in place since it was
// looked at makes the open fail.
bool FolderWalk::entry(int dir, const std::vector<std::string>& at, const std::string& name,
                       const std::string& archivePath, bool throughLink)
{
    using Reason = SkippedEntry::Reason;
    struct stat status;
    if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        skipped(archivePath, Reason::Unreadable, errno);
        return true;
    }
    if (S_ISLNK(status.st_mode)) {
        // A link's target was resolved to what is no link; one that became a link since is
        // not followed again.
        if (throughLink) {
            skipped(archivePath, Reason::Unreadable, ELOOP);
            return true;
        }
        return link(dir, at, name, archivePath);
    }
    if (S_ISREG(status.st_mode))
        return file(dir, name, status, archivePath);
    if (!S_ISDIR(status.st_mode)) {
        skipped(archivePath, Reason::Special, 0);
        return true;
    }
    UniqueFd sub(openFolderAt(dir, name));
    if (!sub || ::fstat(sub.get(), &status) != 0) {
        skipped(archivePath, Reason::Unreadable, errno);
        return true;
    }
    std::vector<std::string> inside = at;
    inside.push_back(name);
    return folder(sub.get(), status, inside, archivePath);
}

bool FolderWalk::file(int dir, const std::string& name, const struct stat& status,
                      const std::string& archivePath)
{
    if (!openFiles_)
        return visit_({archivePath, false, status, -1});
    // Non-blocking, so that a FIFO put in its place cannot hold the walk.
    UniqueFd file(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened;
    int error = file ? 0 : errno;
    if (!error && ::fstat(file.get(), &opened) != 0)
        error = errno;
    if (!error && !S_ISREG(opened.st_mode))
        error = EINVAL;
    if (error) {
        skipped(archivePath, SkippedEntry::Reason::Unreadable, error);
        return true;
    }
    return visit_({archivePath, false, opened, file.get()});
}

bool FolderWalk::link(int dir, const std::vector<std::string>& at, const std::string& name,
                      const std::string& archivePath)
{
    const std::optional<std::string> target = readLink(dir, name);
    if (!target) {
        skipped(archivePath, SkippedEntry::Reason::Unreadable, errno);
        return true;
    }
    SkippedEntry::Reason reason = SkippedEntry::Reason::Unreadable;
    int error = 0;
    std::optional<Place> place = resolve(at, *target, reason, error);
    if (!place) {
        skipped(archivePath, reason, error);
        return true;
    }
    // The top folder itself: it holds the link.
    if (place->names.empty()) {
        skipped(archivePath, SkippedEntry::Reason::LinkLoop, 0);
        return true;
    }
    const std::string last = place->names.back();
    place->names.pop_back();
    const int parent = place->folderOf(place->names.size(), tree_.root_.get());
    return entry(parent, place->names, last, archivePath, true);
}

// The components inside the tree of an absolute path, put before left; false when the path
// does not lie in the tree.
bool FolderWalk::absoluteInside(const std::string& text, std::deque<std::string>& left) const
{
    const std::string& top = tree_.rootPath_;
    const std::size_t length = top == "/" ? 0 : top.size();
    if (text.compare(0, length, top, 0, length) != 0 ||
        (text.size() > length && text[length] != '/'))
        return false;
    const std::deque<std::string> parts = components(text.substr(length));
    left.insert(left.begin(), parts.begin(), parts.end());
    return true;
}

// The folders at names, opened one after the other from the top; false with errno when one is
// no longer a folder there.
bool FolderWalk::openAll(const std::vector<std::string>& names, Place& place) const
{
    for (const std::string& name : names) {
        const int dir = place.folderOf(place.names.size(), tree_.root_.get());
        place.folders.emplace_back(openFolderAt(dir, name));
        place.names.push_back(name);
        if (!place.folders.back())
            return false;
    }
    return true;
}

// Where a link's target lies, worked out from the folder at, one component at a time through
// the descriptors of the folders on the way; nullopt with the reason when it leads out of the
// tree or does not resolve. The last component is left for the caller to open.
std::optional<FolderWalk::Place> FolderWalk::resolve(const std::vector<std::string>& at,
                                                     const std::string& target,
                                                     SkippedEntry::Reason& reason, int& error) const
{
    using Reason = SkippedEntry::Reason;
    const auto failed = [&](Reason why, int errorNumber) {
        reason = why;
        error = errorNumber;
        return std::nullopt;
    };
    Place place;
    std::deque<std::string> left;
    if (target.empty())
        return failed(Reason::Unreadable, ENOENT);
    if (target[0] == '/' && !absoluteInside(target, left))
        return failed(Reason::LinkOutside, 0);
    if (target[0] != '/') {
        if (!openAll(at, place))
            return failed(Reason::Unreadable, errno);
        left = components(target);
    }
    int hops = 0;
    while (!left.empty()) {
        const std::string name = left.front();
        left.pop_front();
        // A name that the last one was not a folder to hold.
        if (place.folders.size() < place.names.size())
            return failed(Reason::Unreadable, ENOTDIR);
        if (name == ".")
            continue;
        if (name == "..") {
            if (place.names.empty())
                return failed(Reason::LinkOutside, 0);
            place.names.pop_back();
            place.folders.pop_back();
            continue;
        }
        const int dir = place.folderOf(place.names.size(), tree_.root_.get());
        struct stat status;
        if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(Reason::Unreadable, errno);
        if (S_ISLNK(status.st_mode)) {
            const std::optional<std::string> next = readLink(dir, name);
            if (!next || ++hops > kMaxLinkHops || next->empty())
                return failed(Reason::Unreadable, !next ? errno : next->empty() ? ENOENT : ELOOP);
            if ((*next)[0] == '/') {
                place = Place{};
                if (!absoluteInside(*next, left))
                    return failed(Reason::LinkOutside, 0);
            } else {
                const std::deque<std::string> parts = components(*next);
                left.insert(left.begin(), parts.begin(), parts.end());
            }
            continue;
        }
        place.names.push_back(name);
        if (S_ISDIR(status.st_mode) && !left.empty()) {
            place.folders.emplace_back(openFolderAt(dir, name));
            if (!place.folders.back())
                return failed(Reason::Unreadable, errno);
        }
    }
    return place;
}

FolderTree::FolderTree(const std::string& path)
    : root_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (!root_)
        throw FileOpenError(path, errno);
    rootPath_ = canonicalPath(path);
    if (rootPath_.empty())
        throw FileOpenError(path, errno);
    // Readable as well as openable: a folder without the right to list it cannot be sent.
    UniqueFd probe(::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* stream = probe ? ::fdopendir(probe.get()) : nullptr;
    if (stream == nullptr)
        throw FileOpenError(path, errno);
    probe.release();
    ::closedir(stream);
    name_ = folderName(path, rootPath_);
}

bool FolderTree::walk(const std::string& top, bool openFiles, const Visit& visit,
                      const Skip& skip) const
{
    return FolderWalk(*this, openFiles, visit, skip).run(top);
}

} // namespace vantrope
