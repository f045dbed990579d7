/*
 * Blocking socket calls that let a test play either end of a TCP connection over loopback. The
 * connecting functions report failure as an invalid fd and the sending ones as false, while the
 * two listener classes throw from their constructors. Descriptors are held in UniqueFd objects, so
 * ownership passes to the caller on return. FullListenQueue builds on RawListener and keeps its
 * client sockets for as long as it lives.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrope::test {

namespace {
sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
} // namespace

bool bindSource(int fd, const char* source)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port is chosen at the connect, where the kernel can keep clear of 4-tuples still in
    // TIME_WAIT; chosen at the bind, a reused one can meet a reset.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    // inet_pton gives 0 for text that is no IPv4 address; stopping there keeps the bind from
    // running with the zeroed address, which means any interface.
    return ::inet_pton(AF_INET, source, &local.sin_addr) == 1 &&
           ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

UniqueFd rawConnect(std::uint16_t port, const char* source)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (source && !bindSource(fd.get(), source))
        return {};
    sockaddr_in address = loopback(port);
    // On an invalid fd the connect fails too, so a failed socket call also comes back as an
    // invalid fd.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fd.reset();
    return fd;
}

UniqueFd rawConnectIpv6(std::uint16_t port, const char* to)
{
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    if (::inet_pton(AF_INET6, to, &address.sin6_addr) != 1)
        return {};
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fd.reset();
    return fd;
}

bool hasIpv6Loopback()
{
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // The port stays 0, so the bind takes any free one and a busy port cannot be mistaken for a
    // missing loopback.
    return fd && ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool rawSendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take less than it is offered: if 4 of 10 bytes go out, the next call
        // starts at offset 4 with 6 left. An empty string makes no call and counts as sent.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void rawClose(UniqueFd& fd)
{
    if (fd)
        ::shutdown(fd.get(), SHUT_RDWR);
    fd.reset();
}

void rawReset(UniqueFd& fd)
{
    if (!fd)
        return;
    // On with a time of 0: the close then drops unsent data and sends a reset instead of the usual
    // FIN, so this has to be set before the fd is closed.
    linger option{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    fd.reset();
}

bool rawSendConnection(std::uint16_t port, const std::string& bytes)
{
    UniqueFd fd = rawConnect(port);
    if (!fd)
        return false;
    bool ok = rawSendAll(fd.get(), bytes);
    rawClose(fd);
    return ok;
}

RawListener::RawListener(int backlog, bool ipv6)
    : fd_(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    int one = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    // Port 0 lets the kernel choose; getsockname later writes the choice over the same structure,
    // from which port_ is read.
    sockaddr_in address4 = loopback(0);
    auto* address =
        ipv6 ? reinterpret_cast<sockaddr*>(&address6) : reinterpret_cast<sockaddr*>(&address4);
    socklen_t length = ipv6 ? sizeof address6 : sizeof address4;
    if (::bind(fd_.get(), address, length) != 0 || ::listen(fd_.get(), backlog) != 0)
        throw std::runtime_error("RawListener: bind/listen failed");
    ::getsockname(fd_.get(), address, &length);
    port_ = ntohs(ipv6 ? address6.sin6_port : address4.sin_port);
}

bool RawListener::acceptAll(std::string& received, int timeoutMs)
{
    pollfd waiting{fd_.get(), POLLIN, 0};
    // The time-out covers only the wait for a connection. The reads below have no limit and end at
    // the peer's close or at an error, such as a reset.
    if (::poll(&waiting, 1, timeoutMs) <= 0)
        return false;
    UniqueFd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection)
        return false;
    // Cleared only once a connection is there, so after a time-out the caller's string is
    // unchanged.
    received.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

FullListenQueue::FullListenQueue()
{
    // Connections that complete fill the queue; the first one that does not complete shows it
    // is full.
    for (int i = 0; i < 16; ++i) {
        // Non-blocking, so the connect returns at once and the poll decides: writable within 200
        // ms counts as completed. With the backlog of 0, Linux still queues one connection, so
        // normally the first attempt completes and the second is left waiting.
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_in address = loopback(port());
        ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd waiting{fd.get(), POLLOUT, 0};
        const bool connected = ::poll(&waiting, 1, 200) == 1;
        queued_.push_back(std::move(fd));
        if (!connected)
            return;
    }
    throw std::runtime_error("FullListenQueue: the accept queue does not fill");
}

} // namespace vantrope::test
