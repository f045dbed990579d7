#include "platform/SocketSplicer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantrope {

namespace {

// Larger pieces mean fewer calls; the system may give less.
constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kReadPiece = 256 * 1024;

// A pipe of kPipeSize where the system allows it; its capacity, or 0 when there is no pipe.
std::size_t makePipe(UniqueFd& read, UniqueFd& write)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    read.reset(ends[0]);
    write.reset(ends[1]);
    const int size = ::fcntl(ends[1], F_SETPIPE_SZ, kPipeSize);
    return static_cast<std::size_t>(size > 0 ? size : ::fcntl(ends[1], F_GETPIPE_SZ));
}

} // namespace

SocketSplicer::SocketSplicer(Reader reader) : reader_(std::move(reader))
{
    capacity_ = makePipe(read_, write_);
    if (reader_ && capacity_ > 0) {
        makePipe(copyRead_, copyWrite_);
        buffer_.resize(kReadPiece);
    }
}

SocketSplicer::End SocketSplicer::move(AcceptedConnection& client, IncomingFile& file, int& error,
                                       DiskReserve::Budget* budget)
{
    for (;;) {
        const long count = client.spliceTo(write_.get(), capacity_);
        if (count == 0)
            return End::Closed;
        if (count < 0)
            return End::ReadFailed;
        for (auto left = static_cast<std::size_t>(count); left > 0;) {
            // Measures again only when what was measured is used up.
            const std::size_t allowed = budget ? budget->available(left) : left;
            if (allowed == 0)
                return End::ReserveReached;
            // tee copies from the front of the pipe without taking: a step that copied less
            // than all must be moved on before the next tee.
            const std::size_t step = reader_ ? teeCopy(allowed, error) : allowed;
            if (step == 0 || !file.writeFromPipe(read_.get(), step, error))
                return End::WriteFailed;
            if (budget)
                budget->spent(step);
            if (reader_ && !readCopy(step, error))
                return End::WriteFailed;
            left -= step;
        }
    }
}

std::size_t SocketSplicer::teeCopy(std::size_t count, int& error)
{
    for (;;) {
        const ssize_t copied = ::tee(read_.get(), copyWrite_.get(), count, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        // The first pipe holds count bytes and the copy pipe is empty, so only the system
        // (out of memory) can stop this.
        if (copied <= 0) {
            error = copied < 0 ? errno : EIO;
            return 0;
        }
        return static_cast<std::size_t>(copied);
    }
}

bool SocketSplicer::readCopy(std::size_t count, int& error)
{
    while (count > 0) {
        const ssize_t taken =
            ::read(copyRead_.get(), buffer_.data(), std::min(count, buffer_.size()));
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0) {
            error = taken < 0 ? errno : EIO;
            return false;
        }
        reader_(buffer_.data(), static_cast<std::size_t>(taken));
        count -= static_cast<std::size_t>(taken);
    }
    return true;
}

} // namespace vantrope
