/*
 * Drives non-blocking client sockets by waiting in poll() first and then making a call that cannot
 * block. awaitEvents() does the waiting for connecting, sending, closing and idling alike, and
 * works out the remaining time anew after an interruption, so interrupted waits do not start the
 * full time again.
 */
#include "LoopbackSocket.h"

#include "RawPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace vantrope::soak {

namespace {

int millisecondsLeft(Clock::time_point deadline)
{
    // A negative timeout would make poll() wait without end, so a deadline in the past becomes 0,
    // which only checks.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Polls for events until the deadline; false once it has passed without them.
bool awaitEvents(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd waiting{fd, events, 0};
        const int ready = ::poll(&waiting, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

UniqueFd connectWithin(std::uint16_t port, std::chrono::milliseconds limit, const char* source)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return fd;
    if (source && !test::bindSource(fd.get(), source))
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (errno != EINPROGRESS || !awaitEvents(fd.get(), POLLOUT, Clock::now() + limit))
        return {};
    // Writable means only that the attempt is over; SO_ERROR tells whether it succeeded, and holds
    // for instance ECONNREFUSED when nothing listens on the port.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return {};
    return fd;
}

std::size_t sendUntil(int fd, std::string_view bytes, Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size() && awaitEvents(fd, POLLOUT, deadline)) {
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE, which by
        // default would end the process. If 10000 of 16384 bytes are taken, the next turn sends
        // the 6384 from offset 10000.
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

bool finishAndAwaitClose(int fd, Clock::time_point deadline)
{
    // Only the sending half is closed, so recv() can still report the receiver's close as 0.
    if (::shutdown(fd, SHUT_WR) != 0)
        return false;
    char sink[256];
    while (awaitEvents(fd, POLLIN, deadline)) {
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0)
            return true;
        // The receiver never sends: bytes here are a fault as much as an error is.
        if (n > 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
    return false;
}

void idleUntil(int fd, Clock::time_point deadline)
{
    awaitEvents(fd, POLLIN, deadline);
}

} // namespace vantrope::soak
