/*
 * Reads from a socket with calls that do not block by themselves and does the waiting in poll, so
 * that a stop, a time-out or a deadline can end it. peek, take and spliceTo pass their system call
 * to readWaiting, which alternates between trying it and waitReadable, and failure_ records why
 * the last read ended.
 */
#include "platform/AcceptedConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace vantrope {

int AcceptedConnection::peek(char* buffer, int size)
{
    return receive(buffer, size, MSG_PEEK);
}

int AcceptedConnection::take(char* buffer, int size)
{
    return receive(buffer, size, 0);
}

std::string AcceptedConnection::remoteHost() const
{
    return remoteAddress_.text();
}

int AcceptedConnection::remotePort() const
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return 0;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    return 0;
}

template <typename Read> long AcceptedConnection::readWaiting(Read read)
{
    // Data that is already waiting costs one call; only an empty socket is polled.
    for (;;) {
        // Checked before each attempt, so that a peer sending without pause cannot keep a reader
        // going past a stop.
        if (stopping_ && stopping_->load(std::memory_order_relaxed)) {
            failure_ = Failure::Stopped;
            return -1;
        }
        const long count = read();
        if (count >= 0) {
            failure_ = Failure::None;
            return count;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failure_ = Failure::SystemError;
            error_ = errno;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline_) {
            failure_ = Failure::TimedOut;
            return -1;
        }
        // Comes after the deadline check, so a connection that does not wait still fails once it
        // is overdue instead of answering kNothingYet for ever.
        if (!waiting_) {
            failure_ = Failure::None;
            return kNothingYet;
        }
        if (!waitReadable())
            return -1;
    }
}

int AcceptedConnection::receive(char* buffer, int size, int flags)
{
    // This 0 says nothing about the peer, while a 0 from recv means that it has closed.
    if (size <= 0)
        return 0;
    return static_cast<int>(readWaiting([&] {
        return ::recv(socket_, buffer, static_cast<std::size_t>(size), flags | MSG_DONTWAIT);
    }));
}

long AcceptedConnection::spliceTo(int pipeWrite, std::size_t size)
{
    // A splice waits on a socket unless the socket itself is non-blocking; SPLICE_F_NONBLOCK
    // speaks for the pipe only, which is empty whenever this is called.
    if (!nonBlocking_) {
        const int flags = ::fcntl(socket_, F_GETFL);
        if (flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
            failure_ = Failure::SystemError;
            error_ = errno;
            return -1;
        }
        // The flag stays on the socket, so later splices save the two fcntl calls.
        nonBlocking_ = true;
    }
    return readWaiting([&] {
        return ::splice(socket_, nullptr, pipeWrite, nullptr, size,
                        SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    });
}

void AcceptedConnection::resetOnClose()
{
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
    const linger reset{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

bool AcceptedConnection::waitReadable()
{
    using namespace std::chrono;
    // The largest value stands for no limit and becomes poll's -1 below.
    milliseconds wait = timeout_.count() > 0 ? timeout_ : milliseconds::max();
    // Rounded up: 0.4 ms left would otherwise become a poll of 0 ms, which times out before the
    // deadline. A deadline already past gives a negative wait, clamped to 0.
    if (deadline_ != steady_clock::time_point::max())
        wait = std::min(wait, ceil<milliseconds>(deadline_ - steady_clock::now()));
    const int timeout =
        wait == milliseconds::max()
            ? -1
            : static_cast<int>(std::clamp<long long>(wait.count(), 0, 24 * 3600 * 1000));
    pollfd waiting[2] = {{socket_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    for (;;) {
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
        // A stop wins over data that became ready at the same moment.
        if (stopEvent_ >= 0 && waiting[1].revents != 0) {
            failure_ = Failure::Stopped;
            return false;
        }
        // poll also returns for a hang-up or a socket error; the next read finds out which it was.
        return true;
    }
}

} // namespace vantrope
