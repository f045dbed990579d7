#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace vantrope {

// An existing regular file opened for reading and held exclusively while open: an
// flock(LOCK_EX | LOCK_NB) keeps a second holder out, so a file another transfer holds is
// refused rather than read while it may change.
class LockedFile
{
public:
    // Raises FileOpenError for what is not an existing regular file, or is held.
    explicit LockedFile(const std::string& path);

    // As read(2): negative on error.
    ssize_t read(void* buffer, std::size_t size);

    // Size in bytes of the open file (for progress displays).
    off_t size() const;

    const std::string& fileName() const { return path_; }
    int handle() const { return fd_.get(); }

private:
    std::string path_;
    UniqueFd fd_;
};

} // namespace vantrope
