/*
 * Reads from an accepted socket, with or without consuming the data, and waits when none is there.
 * Both kinds of read share one loop that tries the socket first and polls only when it is empty. A
 * stop request, a time-out or a system error ends the loop with -1, and failure_ keeps the reason.
 */
#include "TCustomIpClient.h"

#include "HostPortRules.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace vantrope {

int TCustomIpClient::peek(char* buffer, int size)
{
    return receive(buffer, size, MSG_PEEK);
}

int TCustomIpClient::take(char* buffer, int size)
{
    return receive(buffer, size, 0);
}

std::string TCustomIpClient::RemoteHost() const
{
    return ipv4Text(remoteAddress_);
}

int TCustomIpClient::receive(char* buffer, int size, int flags)
{
    if (size <= 0)
        return 0;
    // Data that is already waiting costs one call; only an empty socket is polled.
    for (;;) {
        // Checked before every attempt, so a stop takes effect even while the peer keeps data
        // coming and poll is never reached.
        if (stopping_ && stopping_->load(std::memory_order_relaxed)) {
            failure_ = Failure::Stopped;
            return -1;
        }
        const ssize_t count =
            ::recv(socket_, buffer, static_cast<std::size_t>(size), flags | MSG_DONTWAIT);
        if (count >= 0) {
            failure_ = Failure::None;
            return static_cast<int>(count);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failure_ = Failure::SystemError;
            error_ = errno;
            return -1;
        }
        if (!waitReadable())
            return -1;
    }
}

bool TCustomIpClient::waitReadable()
{
    // A time-out of zero or less becomes -1, which lets poll wait without limit.
    const int timeout = timeout_.count() > 0 ? static_cast<int>(timeout_.count()) : -1;
    pollfd waiting[2] = {{socket_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    for (;;) {
        // Without a stop event only the first entry is passed, so the negative descriptor in the
        // second is not looked at.
        const int ready = ::poll(waiting, stopEvent_ >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            failure_ = Failure::SystemError;
            error_ = errno;
            return false;
        }
        if (ready == 0) {
            failure_ = Failure::TimedOut;
            return false;
        }
        // Tested before the socket, so a stop wins when both are ready.
        if (stopEvent_ >= 0 && waiting[1].revents != 0) {
            failure_ = Failure::Stopped;
            return false;
        }
        // Also reached when poll reports a hang-up or socket error; the next recv then returns the
        // 0 or the errno.
        return true;
    }
}

} // namespace vantrope
