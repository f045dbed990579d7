#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

namespace vantrope {

// Saving a small file (settings) so that nothing the user set up is lost: its owner, mode and
// hard links are kept, a symbolic link keeps pointing at it, and a reader sees the old or the
// new content whole wherever the folder allows a rename. Failures raise Exception with the
// path and the system's reason, as the user is shown them.

// Where writing to path must go: the file a symbolic link points at (a rename would replace the
// link with a plain file), else path itself.
std::string writeTarget(const std::string& path);

// The existing file's status, or nullopt when there is none yet. Raises when the file may not
// be replaced (a folder, not writable).
std::optional<struct stat> replaceableFile(const std::string& path);

// Puts content into the file at path, old being its status from replaceableFile. Atomic where
// the folder allows it: a temporary file beside it, given the old owner and mode, renamed over
// it. Written in place where the folder takes no new file, the owner cannot be kept, or the
// file has other hard links (which must stay one file).
void replaceFile(const std::string& path, const std::string& content,
                 const std::optional<struct stat>& old);

} // namespace vantrope
