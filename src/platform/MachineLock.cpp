#include "platform/MachineLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <utility>

namespace vantrope {

namespace {

// How often a wait looks at the cancel flag.
constexpr int kCancelSliceMs = 50;
// A holder that is bound but not yet listening refuses connections for a moment; so does a
// full queue of waiters. Both are retried after this pause.
constexpr int kRetryMs = 10;
constexpr int kWaitersQueued = 128;

struct SocketAddress
{
    sockaddr_un address{};
    socklen_t length = 0;
};

SocketAddress abstractAddress(const std::string& name)
{
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof result.address.sun_path);
    std::memcpy(result.address.sun_path, name.data(), size);
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
    return result;
}

UniqueFd unixSocket()
{
    return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

// Waits for fd to become readable, in slices that watch the cancel flag; fd -1 just pauses.
// False when cancelled.
bool waitReadable(int fd, int timeoutMs, const std::atomic<bool>* cancel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cancelled(cancel))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (timeoutMs >= 0 && left <= 0)
            return true;
        const int slice = timeoutMs < 0
                              ? kCancelSliceMs
                              : static_cast<int>(std::min<long long>(left, kCancelSliceMs));
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, slice) > 0)
            return true;
    }
}

// Sends the lock's own socket to a waiter. False when the waiter has gone.
bool handOver(int waiter, int lock)
{
    char byte = 'L';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &lock, sizeof lock);
    return ::sendmsg(waiter, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

// The socket a holder handed over, or an invalid one when the connection ended without it.
UniqueFd receiveHandOver(int connection)
{
    char byte;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(connection, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) <= 0)
        return {};
    UniqueFd received;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            // Only the first counts; anything else a stranger sent is closed.
            UniqueFd owned(fd);
            if (!received)
                received = std::move(owned);
        }
    }
    return received;
}

bool boundTo(int fd, const SocketAddress& expected)
{
    sockaddr_un address{};
    socklen_t length = sizeof address;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           length == expected.length &&
           std::memcmp(&address, &expected.address, static_cast<std::size_t>(length)) == 0;
}

} // namespace

MachineLock::MachineLock(const std::string& name, const std::atomic<bool>* cancel,
                         const std::function<void()>& waiting)
    : address_(std::string(1, '\0') + name)
{
    const SocketAddress address = abstractAddress(address_);
    bool told = false;
    for (;;) {
        if (cancelled(cancel)) {
            status_ = Status::Cancelled;
            return;
        }
        UniqueFd fd = unixSocket();
        if (!fd) {
            error_ = errno;
            return;
        }
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) ==
            0) {
            if (::listen(fd.get(), kWaitersQueued) != 0) {
                error_ = errno;
                return;
            }
            socket_ = std::move(fd);
            status_ = Status::Held;
            return;
        }
        if (errno != EADDRINUSE) {
            error_ = errno;
            return;
        }
        switch (waitForTurn(cancel, waiting, told)) {
        case Turn::Taken:
            status_ = Status::Held;
            return;
        case Turn::Retry:
            break;
        case Turn::Cancelled:
            status_ = Status::Cancelled;
            return;
        case Turn::Failed:
            return;
        }
    }
}

MachineLock::Turn MachineLock::waitForTurn(const std::atomic<bool>* cancel,
                                           const std::function<void()>& waiting, bool& told)
{
    const SocketAddress address = abstractAddress(address_);
    UniqueFd connection = unixSocket();
    if (!connection) {
        error_ = errno;
        return Turn::Failed;
    }
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address.address),
                  address.length) != 0) {
        // Gone since the bind failed, not yet listening, or too many waiting.
        if (errno == ECONNREFUSED || errno == EAGAIN || errno == ENOENT)
            return waitReadable(-1, kRetryMs, cancel) ? Turn::Retry : Turn::Cancelled;
        error_ = errno;
        return Turn::Failed;
    }
    if (!told) {
        told = true;
        if (waiting)
            waiting();
    }
    // The holder writes once: its socket when it hands the lock over. An end without it (the
    // holder died, or gave the lock up while this one queued behind another) means: try again.
    if (!waitReadable(connection.get(), -1, cancel))
        return Turn::Cancelled;
    UniqueFd lock = receiveHandOver(connection.get());
    if (!lock || !boundTo(lock.get(), address))
        return Turn::Retry;
    socket_ = std::move(lock);
    return Turn::Taken;
}

MachineLock::~MachineLock()
{
    if (!socket_)
        return;
    // The first waiter still there takes the socket, and with it the name and the queue of
    // those behind it.
    for (;;) {
        UniqueFd waiter(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!waiter || handOver(waiter.get(), socket_.get()))
            break;
    }
}

} // namespace vantrope
