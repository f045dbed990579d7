#pragma once

#include "platform/UniqueFd.h"

#include <map>
#include <string>
#include <sys/types.h>

namespace vantrope {

// The folder a file of the relative folder dir goes in under base, made where it is missing:
// base itself for an empty dir. Every part must be a folder of its own: one that is a link or
// a file stops it. Returns the folder's path, or empty with the errno in error; opened, when
// given, receives the folder itself.
std::string makeTargetFolder(const std::string& base, const std::string& dir, int& error,
                             UniqueFd* opened = nullptr);

// The folders one drop stores into, each made and opened once and reused for every file of it
// while the entry at its path is still that folder (not removed, moved, or swapped for a link).
class TargetFolders
{
public:
    struct Folder
    {
        std::string path;
        UniqueFd fd;
        dev_t device = 0;
        ino_t inode = 0;
        long nameMax = -1; // its fpathconf(_PC_NAME_MAX)
    };

    // The folder an earlier file of the drop went in, while it is still at its path; null
    // when there is none (any more).
    const Folder* find(const std::string& base, const std::string& dir);
    // As find, else as makeTargetFolder; null with the errno in error.
    const Folder* open(const std::string& base, const std::string& dir, int& error);

private:
    std::map<std::string, Folder> folders_; // by base and dir
};

} // namespace vantrope
