#pragma once

#include <optional>
#include <string>

namespace vantrope {

// Files only their user may read (keys, pins): folders of mode 0700 and files of mode 0600,
// never readable by anyone else even for a moment. Failures raise Exception with the path and
// the reason.

// Creates the folder and the missing folders above it with mode 0700. An existing folder must
// belong to this user; its mode is left as it is.
void ensurePrivateFolder(const std::string& folder);

// The content of a file of this user, nullopt when there is none. A file owned by another user,
// or that is not a regular file (a symbolic link included), is refused; one that others may
// read or write is first narrowed to 0600.
std::optional<std::string> readPrivateFile(const std::string& path);

// How a new content takes the place of the file.
enum class Publish {
    Replace,      // the old content, if any, is replaced at once (rename)
    KeepExisting, // a file already there wins and stays (link); false is returned
};

// Writes content to a new file of mode 0600 beside path, flushed to disk, then puts it in
// place. False only for Publish::KeepExisting where path already exists.
bool publishPrivateFile(const std::string& path, const std::string& content, Publish mode);

} // namespace vantrope
