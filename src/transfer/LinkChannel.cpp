/*
 * Moves bytes between a link and its socket or an open file, hiding short transfers and
 * interrupted calls from the callers. The base class sends a file by reading pieces and passing
 * them to writeAll(), while the socket class leaves the copying to the kernel. The socket's calls
 * record their errno in error_ before they report failure.
 */
#include "transfer/LinkChannel.h"

#include "platform/SigpipeHeld.h"

#include <algorithm>
#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

constexpr std::size_t kPiece = 256 * 1024;

} // namespace

bool LinkChannel::sendFile(int fd, std::uint64_t offset, std::uint64_t length)
{
    // Sized for the largest piece needed: 600 KiB goes out as 256, 256 and 88 KiB when the reads
    // come back full, and a small file gets a small buffer.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)));
    while (length > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece));
        // pread takes the offset itself, so the descriptor's own file position is neither used nor
        // moved.
        const ssize_t count = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        if (!writeAll(buffer.data(), static_cast<std::size_t>(count)))
            return false;
        offset += static_cast<std::uint64_t>(count);
        length -= static_cast<std::uint64_t>(count);
    }
    return true;
}

long SocketChannel::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::recv(socket_.get(), buffer, size, 0);
        if (count >= 0)
            return count;
        if (errno != EINTR) {
            error_ = errno;
            return -1;
        }
    }
}

long LinkChannel::readReady(char*, std::size_t)
{
    return 0;
}

long SocketChannel::readReady(char* buffer, std::size_t size)
{
    for (;;) {
        // The flag makes this one call non-blocking, so the same socket still blocks in read().
        const ssize_t count = ::recv(socket_.get(), buffer, size, MSG_DONTWAIT);
        if (count >= 0)
            return count;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno != EINTR) {
            error_ = errno;
            return -1;
        }
    }
}

bool SocketChannel::writeAll(const char* bytes, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. A send may
        // take only part of the bytes, hence the loop.
        const ssize_t count = ::send(socket_.get(), bytes, size, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error_ = count < 0 ? errno : EIO;
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool SocketChannel::sendFile(int fd, std::uint64_t offset, std::uint64_t length)
{
    // sendfile has no counterpart to MSG_NOSIGNAL, so this guard has to live for the whole loop.
    const SigpipeHeld held;
    auto at = static_cast<off_t>(offset);
    while (length > 0) {
        // sendfile advances at by what it sent, so only length is adjusted below. Each call asks
        // for 1 GiB at most, so 2.5 GiB takes at least three.
        const ssize_t count = ::sendfile(
            socket_.get(), fd, &at,
            static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 30)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // 0: the file ended before length.
            error_ = count < 0 ? errno : EIO;
            return false;
        }
        length -= static_cast<std::uint64_t>(count);
    }
    return true;
}

void SocketChannel::endOutput()
{
    ::shutdown(socket_.get(), SHUT_WR);
}

} // namespace vantrope
