#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrope {

// Tells one file from another that later took its name: the same inode on the same device, not
// changed since (a rename or a new link changes it too).
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changedSeconds = 0;
    long changedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(int fd);
// Of the entry at path itself, not of what a symbolic link there points at.
std::optional<FileIdentity> identityAt(const std::string& path);

// Removes the entry at path if it is still the file known as identity; true when removed.
bool removeIfSame(const std::string& path, const FileIdentity& identity);

} // namespace vantrope
