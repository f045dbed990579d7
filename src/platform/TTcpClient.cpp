/*
 * Connects to a host and port kept as text, then sends lines or whole file streams over the
 * socket. The socket and the connected_ flag are separate state: a socket can be open without
 * being connected, and only connecting and disconnecting change the flag. Changing the destination
 * drops the present connection, so the next connect resolves the new values. Both ways of sending
 * go through one helper that finishes short writes.
 */
#include "TTcpClient.h"

#include "HostPortRules.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace vantrope {

namespace {

// connect() that an interrupting signal does not abandon: the kernel goes on connecting, so
// wait for the outcome instead of calling connect() again.
bool connectBlocking(int socket, const sockaddr_in& address)
{
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINTR)
        return false;
    // The socket turns writable when the attempt ends, whether it succeeded or failed, so SO_ERROR
    // must be read to learn which.
    pollfd waiting{socket, POLLOUT, 0};
    int ready;
    do
        ready = ::poll(&waiting, 1, -1);
    while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    return ready > 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
           error == 0;
}

// Sends all bytes, finishing short writes. Returns the count or -1.
long sendAll(int socket, const char* bytes, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL makes a connection closed by the peer show as an EPIPE result; otherwise
        // SIGPIPE would by default end the process.
        ssize_t count = ::send(socket, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        sent += static_cast<std::size_t>(count);
    }
    return static_cast<long>(sent);
}

} // namespace

void TTcpClient::SetRemoteHost(const std::string& host)
{
    if (host == host_)
        return;
    Disconnect();
    host_ = host;
}

void TTcpClient::SetRemotePort(const std::string& port)
{
    if (port == port_)
        return;
    Disconnect();
    port_ = port;
}

bool TTcpClient::Connect()
{
    if (!socket_) {
        socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!socket_)
            return false;
    }
    // Skipped when already connected, so a repeated call returns true without resolving again.
    if (!connected_) {
        // The host is looked up before the port text is converted, so a name is resolved
        // even when the port then raises.
        const std::optional<std::uint32_t> address = resolveHost(host_);
        const std::uint16_t port = resolvePort(port_);
        if (!address)
            return false;
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_addr.s_addr = *address;
        destination.sin_port = htons(port);
        connected_ = connectBlocking(socket_.get(), destination);
    }
    return connected_;
}

void TTcpClient::Disconnect()
{
    // A socket that never got connected has nothing to shut down and is just closed.
    if (connected_) {
        ::shutdown(socket_.get(), SHUT_RDWR);
        connected_ = false;
    }
    socket_.reset();
}

long TTcpClient::Sendln(const std::string& text, const std::string& eol)
{
    if (!socket_)
        return -1;
    // Joined first so that text and line end go to the helper as one buffer, not as two separate
    // sends.
    const std::string line = text + eol;
    return sendAll(socket_.get(), line.data(), line.size());
}

long long TTcpClient::SendStream(TFileStream& stream, std::size_t blockSize,
                                 const BlockSent& blockSent)
{
    if (!socket_)
        return 0;
    std::vector<char> block(blockSize);
    long long total = 0;
    for (;;) {
        const ssize_t count = stream.Read(block.data(), block.size());
        if (count <= 0)
            break;
        // A block that fails partway is not counted: with 512-byte blocks, a failure in the third
        // gives a total of 1024, even if some of its bytes went out.
        if (sendAll(socket_.get(), block.data(), static_cast<std::size_t>(count)) < 0)
            break;
        total += count;
        if (blockSent)
            blockSent(block.data(), static_cast<std::size_t>(count), total);
    }
    return total;
}

} // namespace vantrope
