/*
 * Moves a given number of bytes from a pipe to a file, first with splice and, once the file
 * refuses that, through a buffer. Both loops share one running total, so the second goes on where
 * the first stopped.
 */
#include "platform/PipeToFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantrope {

namespace {

// Writes all of bytes: false with errno in error when the file takes no more.
bool writeAll(int fd, const char* bytes, std::size_t size, std::size_t& moved, int& error)
{
    while (size > 0) {
        const ssize_t count = ::write(fd, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A write of 0 bytes sets no errno, so ENOSPC is reported instead of a stale value.
            error = count < 0 ? errno : ENOSPC;
            return false;
        }
        moved += static_cast<std::size_t>(count);
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

std::size_t movePipeToFile(int pipeRead, int fd, std::size_t count, bool& spliceRefused, int& error)
{
    std::size_t moved = 0;
    while (moved < count && !spliceRefused) {
        const ssize_t step = ::splice(pipeRead, nullptr, fd, nullptr, count - moved, SPLICE_F_MOVE);
        if (step < 0 && errno == EINTR)
            continue;
        // The refused call took nothing from the pipe, so the buffer loop can start at moved
        // without losing bytes.
        if (step < 0 && (errno == EINVAL || errno == EOPNOTSUPP)) {
            spliceRefused = true;
            break;
        }
        if (step <= 0) {
            error = step < 0 ? errno : ENOSPC;
            return moved;
        }
        moved += static_cast<std::size_t>(step);
    }
    char buffer[64 * 1024];
    while (moved < count) {
        // Never asks for more than is still due: for a count of 100000 the reads ask for at most
        // 65536 and then, if that came in full, 34464.
        const ssize_t taken = ::read(pipeRead, buffer, std::min(count - moved, sizeof buffer));
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0) {
            error = taken < 0 ? errno : EIO;
            return moved;
        }
        if (!writeAll(fd, buffer, static_cast<std::size_t>(taken), moved, error))
            return moved;
    }
    return moved;
}

} // namespace vantrope
