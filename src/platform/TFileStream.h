#pragma once

#include "UniqueFd.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace vantrope {

// A file held exclusively while it is open: an flock(LOCK_EX | LOCK_NB) stands for opening
// without sharing, so a second TFileStream on the same file fails.
class TFileStream
{
public:
    enum class Mode {
        OpenRead, // existing regular files only; EFOpenError otherwise
        Create,   // create or replace (emptied only once the lock is held); EFCreateError
    };

    TFileStream(const std::string& path, Mode mode);

    // Counts as read(2)/write(2): negative on error. Write writes all or fails.
    ssize_t Read(void* buffer, std::size_t size);
    ssize_t Write(const void* buffer, std::size_t size);

    // Size in bytes of the open file (for progress displays).
    off_t Size() const;

    const std::string& FileName() const { return path_; }
    int Handle() const { return fd_.get(); }

private:
    std::string path_;
    UniqueFd fd_;
};

// "ファイル <path> は開けません。 <system text> "
std::string fileOpenErrorMessage(const std::string& path, int error);

} // namespace vantrope
