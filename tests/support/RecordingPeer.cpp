/*
 * Records what clients send to a loopback port, along with the times of accept, last bytes and
 * close. The constructor first makes sure that the kernel stamps received bytes, then listens and
 * starts a thread that waits on both the listener and an eventfd. finish() signals the eventfd,
 * lets the thread drain the queue and joins it before reading the records, which is why they need
 * no lock. BoundPort shares the binding helper but starts no thread.
 */
#include "RecordingPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrope::test {

namespace {

// Binds to port 0 so that the kernel picks a free port, then reads the choice back into port in
// host byte order. Throws on failure, so callers get a valid fd.
UniqueFd boundLoopbackSocket(std::uint16_t& port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port = ntohs(address.sin_port);
    return fd;
}

// On a listening socket, readable means that a connection is ready to be accepted. A timeout of 0
// looks without waiting.
bool readable(int fd, int timeoutMs)
{
    pollfd waiting{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&waiting, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::optional<std::chrono::system_clock::time_point> receiveStamp(const msghdr& message)
{
    for (const cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(header))) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            // Copied out because the control data need not be aligned for a timespec.
            std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
            // Seconds and nanoseconds are added before the cast to the clock's resolution: 5 s and
            // 250,000,000 ns give 5.25 s after the epoch.
            return std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        }
    }
    return std::nullopt;
}

// Reads once, with the kernel's stamp of the bytes read when there is one.
ssize_t receiveStamped(int fd, char* buffer, std::size_t size,
                       std::optional<std::chrono::system_clock::time_point>& stamp)
{
    // Room for one timespec with its header; the alignment lets the buffer be read as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec part{buffer, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t count;
    do
        count = ::recvmsg(fd, &message, 0);
    while (count < 0 && errno == EINTR);
    // At the end of the stream or on an error, stamp keeps the value the caller gave it.
    if (count > 0)
        stamp = receiveStamp(message);
    return count;
}

// The kernel turns stamping of received bytes on a moment after the first socket asks for it,
// and off again a moment after the last one that asked is gone. One socket that asks for the
// rest of the process keeps it on; until a probe byte comes stamped, it is not on yet.
void keepReceivesStamped()
{
    // Static, so this socket stays open after the function returns and goes on asking for stamps.
    static const UniqueFd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int one = 1;
    ::setsockopt(holder.get(), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    // Each attempt uses a fresh connection. With 5 ms between failed probes, 200 attempts sleep
    // for about one second in all before giving up.
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::uint16_t port = 0;
        UniqueFd listener = boundLoopbackSocket(port);
        ::setsockopt(listener.get(), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        ::listen(listener.get(), 1);
        UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // The kernel completes the connection in the listen queue before anyone accepts it, so one
        // thread can play both ends.
        if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(client.get(), "x", 1, MSG_NOSIGNAL) != 1)
            continue;
        UniqueFd server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        char byte;
        std::optional<std::chrono::system_clock::time_point> stamp;
        if (server && receiveStamped(server.get(), &byte, 1, stamp) == 1 && stamp)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("the kernel does not stamp received bytes");
}

} // namespace

RecordingPeer::RecordingPeer()
    : listener_(boundLoopbackSocket(port_)), stop_(::eventfd(0, EFD_CLOEXEC))
{
    static std::once_flag stamping;
    // Runs once per process; if it throws, the next RecordingPeer tries again.
    std::call_once(stamping, keepReceivesStamped);
    // Accepted connections inherit the option.
    const int one = 1;
    if (::setsockopt(listener_.get(), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) != 0 ||
        ::listen(listener_.get(), 16) != 0 || !stop_)
        throw std::runtime_error("RecordingPeer cannot listen");
    // Started last: a throw above leaves no running thread behind, and the thread finds every
    // member ready.
    thread_ = std::thread([this] { serve(); });
}

RecordingPeer::~RecordingPeer()
{
    // After an explicit finish() the thread is no longer joinable, so it is not stopped twice.
    if (thread_.joinable())
        finish();
}

std::vector<RecordingPeer::Connection> RecordingPeer::finish()
{
    const std::uint64_t one = 1;
    // Nobody reads the eventfd, so it stays readable and the signal is still there if the thread
    // is busy with a connection now.
    if (::write(stop_.get(), &one, sizeof one) != sizeof one)
        throw std::runtime_error("RecordingPeer cannot stop");
    // Returns only when the thread has left its loop, so a connection the far side still holds
    // open keeps this waiting.
    thread_.join();
    return connections_;
}

void RecordingPeer::serve()
{
    for (;;) {
        pollfd waiting[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The listener comes first: while connections are queued, they are served before the stop
        // is looked at.
        if (waiting[0].revents & POLLIN) {
            serveOne();
        } else if (waiting[1].revents & POLLIN) {
            // A connection can arrive after the poll that saw only the stop, so the queue is
            // checked again until it is empty.
            while (readable(listener_.get(), 0))
                serveOne();
            return;
        }
    }
}

void RecordingPeer::serveOne()
{
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection)
        return;
    Connection record;
    record.accepted = Clock::now();
    char buffer[65536];
    for (;;) {
        std::optional<Clock::time_point> stamp;
        const ssize_t count = receiveStamped(connection.get(), buffer, sizeof buffer, stamp);
        // A reset ends the record just as a close does, and the bytes read before it are kept.
        if (count <= 0)
            break;
        record.bytes.append(buffer, static_cast<std::size_t>(count));
        // Overwritten by each read, so the stamp of the last one remains.
        record.lastBytesArrived = stamp;
    }
    record.closed = Clock::now();
    connections_.push_back(std::move(record));
}

BoundPort::BoundPort() : fd_(boundLoopbackSocket(port_)) {}

void BoundPort::listen()
{
    if (::listen(fd_.get(), 16) != 0)
        throw std::runtime_error("BoundPort cannot listen");
}

// Accepts nothing, so the connection stays queued and a second call sees it again.
bool BoundPort::connectionWaiting() const
{
    return readable(fd_.get(), 0);
}

} // namespace vantrope::test
