#include "platform/MachineLock.h"

#include "platform/AbstractSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace vantrope {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel flag.
constexpr int kCancelSliceMs = 50;
// A holder that is bound but not yet listening refuses connections for a moment; that is
// retried after this pause.
constexpr int kRetryMs = 1;

std::string beaconName(const std::string& address)
{
    return address + ":progress";
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

enum class Wait { Ready, Cancelled, Overdue };

// Waits for fd to become readable (fd -1: until the next thing to look at), taking the holder's
// signs of progress meanwhile, in slices that watch the cancel flag.
Wait waitReadable(int fd, ProgressWatch& watch, const std::atomic<bool>* cancel, bool once)
{
    for (;;) {
        if (cancelled(cancel))
            return Wait::Cancelled;
        watch.refresh();
        if (watch.overdue())
            return Wait::Overdue;
        const int next = watch.nextMs();
        const int slice = once       ? kRetryMs
                          : next < 0 ? kCancelSliceMs
                                     : std::min(next, kCancelSliceMs);
        pollfd waiting[2] = {{fd, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
        if (::poll(waiting, 2, slice) > 0) {
            if (waiting[1].revents != 0)
                watch.read();
            if (waiting[0].revents != 0)
                return Wait::Ready;
        }
        if (once)
            return Wait::Ready;
    }
}

// Sends the lock's own socket, and the listener that shows its progress, to a waiter. False
// when the waiter has gone.
bool handOver(int waiter, int lock, int beacon)
{
    char byte = 'L';
    iovec data{&byte, 1};
    const int fds[2] = {lock, beacon};
    const std::size_t count = beacon >= 0 ? 2 : 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * count);
    std::memcpy(CMSG_DATA(header), fds, sizeof(int) * count);
    return ::sendmsg(waiter, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

struct HandedOver
{
    UniqueFd lock;
    UniqueFd beacon;
};

// The sockets a holder handed over; invalid ones when the connection ended without them.
HandedOver receiveHandOver(int connection)
{
    char byte;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    HandedOver received;
    if (::recvmsg(connection, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) <= 0)
        return received;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            // Only the first two count; anything else a stranger sent is closed.
            UniqueFd owned(fd);
            if (!received.lock)
                received.lock = std::move(owned);
            else if (!received.beacon)
                received.beacon = std::move(owned);
        }
    }
    return received;
}

} // namespace

MachineLock::MachineLock(const std::string& name, const std::atomic<bool>* cancel,
                         const std::function<void()>& waiting, Milliseconds stallLimit)
    : address_(std::string(1, '\0') + name)
{
    const Clock::time_point started = Clock::now();
    std::optional<ProgressWatch> watch;
    bool told = false;
    for (bool done = false; !done;) {
        if (cancelled(cancel)) {
            status_ = Status::Cancelled;
            break;
        }
        int bindError = 0;
        if (tryBind(bindError)) {
            status_ = Status::Held;
            break;
        }
        if (bindError != EADDRINUSE) {
            error_ = bindError;
            break;
        }
        if (!watch)
            watch.emplace(AbstractAddress(beaconName(address_)), stallLimit);
        switch (waitForTurn(cancel, waiting, told, *watch)) {
        case Turn::Taken:
            status_ = Status::Held;
            done = true;
            break;
        case Turn::Retry:
            break;
        case Turn::Cancelled:
            status_ = Status::Cancelled;
            done = true;
            break;
        case Turn::GaveUp:
            status_ = Status::GaveUp;
            done = true;
            break;
        case Turn::Failed:
            done = true;
            break;
        }
    }
    waited_ = std::chrono::duration_cast<Milliseconds>(Clock::now() - started);
}

bool MachineLock::tryBind(int& bindError)
{
    const AbstractAddress address(address_);
    UniqueFd fd = unixStreamSocket();
    if (!fd) {
        bindError = errno;
        return false;
    }
    // Those who come while the queue is full wait in connect for room, without polling.
    if (::bind(fd.get(), address.get(), address.length) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        bindError = errno;
        return false;
    }
    socket_ = std::move(fd);
    beacon_ = ProgressBeacon(ProgressBeacon::listen(AbstractAddress(beaconName(address_))));
    return true;
}

MachineLock::Turn MachineLock::joinQueue(UniqueFd& connection, const std::atomic<bool>* cancel,
                                         const std::function<void()>& tell, ProgressWatch& watch)
{
    const AbstractAddress address(address_);
    // Blocking, so that a connect to a full queue sleeps in the kernel until someone leaves
    // it; the time-out only bounds each sleep, to look at the cancel flag and the holder.
    connection = unixStreamSocket(true);
    const timeval slice{0, kCancelSliceMs * 1000};
    if (!connection ||
        ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) != 0) {
        error_ = errno;
        return Turn::Failed;
    }
    for (;;) {
        if (::connect(connection.get(), address.get(), address.length) == 0)
            return Turn::Taken;
        if (errno == EAGAIN || errno == EINTR) {
            tell();
            switch (waitReadable(-1, watch, cancel, true)) {
            case Wait::Cancelled:
                return Turn::Cancelled;
            case Wait::Overdue:
                return Turn::GaveUp;
            case Wait::Ready:
                continue;
            }
        }
        // Gone since the bind failed, or not yet listening.
        if (errno == ECONNREFUSED || errno == ENOENT)
            return waitReadable(-1, watch, cancel, true) == Wait::Cancelled ? Turn::Cancelled
                                                                            : Turn::Retry;
        error_ = errno;
        return Turn::Failed;
    }
}

MachineLock::Turn MachineLock::waitForTurn(const std::atomic<bool>* cancel,
                                           const std::function<void()>& waiting, bool& told,
                                           ProgressWatch& watch)
{
    const auto tell = [&] {
        if (!told) {
            told = true;
            if (waiting)
                waiting();
        }
    };
    UniqueFd connection;
    if (const Turn joined = joinQueue(connection, cancel, tell, watch); joined != Turn::Taken)
        return joined;
    tell();
    // The holder writes once: its socket when it hands the lock over. An end without it (the
    // holder died, or gave the lock up while this one queued behind another) means: try again.
    switch (waitReadable(connection.get(), watch, cancel, false)) {
    case Wait::Cancelled:
        return Turn::Cancelled;
    case Wait::Overdue:
        return Turn::GaveUp;
    case Wait::Ready:
        break;
    }
    HandedOver handed = receiveHandOver(connection.get());
    if (!handed.lock || !boundTo(handed.lock.get(), AbstractAddress(address_)))
        return Turn::Retry;
    socket_ = std::move(handed.lock);
    const AbstractAddress beacon(beaconName(address_));
    beacon_ = handed.beacon && boundTo(handed.beacon.get(), beacon)
                  ? ProgressBeacon(std::move(handed.beacon))
                  : ProgressBeacon(ProgressBeacon::listen(beacon));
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
        if (!waiter || handOver(waiter.get(), socket_.get(), beacon_.fd()))
            break;
    }
}

} // namespace vantrope
