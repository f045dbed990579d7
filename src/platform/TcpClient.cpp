/*
 * Drives one non-blocking socket through connect, send and close, with all waiting done in poll.
 * connect() takes its addresses from the cached resolve() and hands them one by one to
 * connectTo(), which leaves its socket in socket_ for the send methods. When the socket would
 * block, waitFor() turns that into a wait, a time-out or a cancel and records the reason in
 * lastError_, so its callers just return their own failure value. sendFile() falls back to
 * sendStream(), which sends through sendAll().
 */
#include "platform/TcpClient.h"

#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/SigpipeHeld.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <vector>

namespace vantrope {

namespace {

// How often a wait looks at the cancel flag.
constexpr TcpClient::Milliseconds kCancelSlice{50};

} // namespace

void TcpClient::setRemoteHost(const std::string& host)
{
    // Setting the same text again keeps both the open connection and the cached addresses.
    if (host == host_)
        return;
    disconnect();
    host_ = host;
    // The cache holds what the old text gave; without this the next connect() would still go to
    // the old host.
    resolved_.reset();
}

void TcpClient::setRemotePort(const std::string& port)
{
    if (port == port_)
        return;
    disconnect();
    port_ = port;
    resolved_.reset();
}

void TcpClient::setLocalHost(const std::string& host)
{
    if (host == localHost_)
        return;
    disconnect();
    localHost_ = host;
    // The local addresses share one cache with the destination, so a new local host also makes the
    // remote host be looked up again.
    resolved_.reset();
}

int TcpClient::waitFor(short events, Milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (cancelled()) {
            lastError_ = ECANCELED;
            return -1;
        }
        // The cast cuts off fractions, so one millisecond is added: with 0.4 ms left it gives 0 +
        // 1 = 1 and polls once more instead of timing out early. A time-out of 0 thereby still
        // gets a short look at the socket.
        const auto left =
            std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()) + Milliseconds(1);
        if (left <= Milliseconds(0)) {
            lastError_ = ETIMEDOUT;
            return 0;
        }
        pollfd waiting{socket_.get(), events, 0};
        // With 120 ms to wait this polls for at most 50, 50 and then about 20 ms, looking at the
        // cancel flag before each.
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::min(left, kCancelSlice).count()));
        // poll also reports errors and hang-ups here, whatever events were asked for. So 1 means
        // that the next call on the socket will tell, not that it will succeed.
        if (ready > 0)
            return 1;
        // An empty slice and EINTR both go round again, where the flag and the deadline are
        // checked anew.
        if (ready < 0 && errno != EINTR) {
            lastError_ = errno;
            return -1;
        }
    }
}

const TcpClient::Resolved& TcpClient::resolve()
{
    if (resolved_)
        return *resolved_;
    // The host is looked up before the port text is converted, so a name is resolved even
    // when the port then raises.
    Resolved resolved;
    // Everything is gathered in a local and stored at the end, so a lookup or port that raises
    // leaves the cache empty and the next call tries again.
    resolved.addresses = resolveHostAddresses(host_);
    resolved.port = resolvePort(port_);
    if (resolved.port == 0)
        throw InvalidNumberError(InvalidNumberError::Problem::ZeroPort, port_);
    if (!localHost_.empty())
        resolved.locals = resolveHostAddresses(localHost_);
    resolved_ = std::move(resolved);
    return *resolved_;
}

bool TcpClient::connect()
{
    if (connected_)
        return true;

    const Resolved& resolved = resolve();
    const std::vector<HostAddress>& addresses = resolved.addresses;
    const std::uint16_t port = resolved.port;
    if (addresses.empty()) {
        lastError_ = EDESTADDRREQ;
        return false;
    }
    const std::vector<HostAddress>& locals = resolved.locals;

    // The addresses in turn until one connects, all within one connect time-out. The first
    // failure is the one reported: it is the one a single-address host always gave.
    const Clock::time_point deadline = Clock::now() + connectTimeout_;
    // 0 stands for no failure yet; connectTo() leaves a non-zero lastError_ whenever it returns
    // false.
    int firstError = 0;
    for (const HostAddress& address : addresses) {
        if (connectTo(address, locals, port, deadline))
            return true;
        // A cancel ends the whole walk and is reported as itself, not hidden behind an earlier
        // address's error.
        if (lastError_ == ECANCELED)
            return false;
        if (firstError == 0)
            firstError = lastError_;
        // Checked after an attempt, so the first address is tried even with a time-out of 0. With
        // three addresses, if the first is refused at once and the second uses up the time, the
        // third is not tried and ECONNREFUSED is reported, not ETIMEDOUT.
        if (Clock::now() >= deadline)
            break;
    }
    lastError_ = firstError;
    return false;
}

bool TcpClient::connectTo(const HostAddress& address, const std::vector<HostAddress>& locals,
                          std::uint16_t port, Clock::time_point deadline)
{
    // The socket's family has to match the address, so each attempt makes a new socket, and the
    // reset below replaces the one of the attempt before.
    const int family = address.address.isIpv4() ? AF_INET : AF_INET6;
    // Non-blocking, so that every wait can be bounded and cancelled.
    socket_.reset(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket_) {
        lastError_ = errno;
        return false;
    }
    if (!localHost_.empty()) {
        // A socket can be bound only to an address of its own family. A local host with IPv4
        // addresses alone therefore fails for each IPv6 destination with EADDRNOTAVAIL, and
        // connect() moves on to the next address.
        const auto local = std::find_if(locals.begin(), locals.end(), [&](const HostAddress& l) {
            return l.address.isIpv4() == address.address.isIpv4();
        });
        if (local == locals.end()) {
            lastError_ = EADDRNOTAVAIL;
            return false;
        }
        sockaddr_storage source{};
        const socklen_t sourceLength = socketAddress(*local, 0, source);
        // The port is left to the connect, which keeps clear of a 4-tuple the receiver still
        // holds in TIME_WAIT; one picked at the bind can meet a reset there.
        const int on = 1;
        ::setsockopt(socket_.get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&source), sourceLength) != 0) {
            lastError_ = errno;
            return false;
        }
    }
    sockaddr_storage destination{};
    const socklen_t length = socketAddress(address, port, destination);
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&destination), length) == 0) {
        connected_ = true;
        return true;
    }
    // A connect interrupted by a signal carries on in the background, so EINTR is waited out just
    // like EINPROGRESS. Calling connect again would give EALREADY instead of the result.
    if (errno != EINPROGRESS && errno != EINTR) {
        lastError_ = errno;
        return false;
    }
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    if (waitFor(POLLOUT, std::max(left, Milliseconds(0))) <= 0)
        return false;
    // Writable says only that the attempt is over. SO_ERROR says how: 0 for connected, otherwise
    // the errno, such as ECONNREFUSED.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    lastError_ = error;
    connected_ = error == 0;
    return connected_;
}

void TcpClient::disconnect()
{
    if (connected_) {
        ::shutdown(socket_.get(), SHUT_RDWR);
        connected_ = false;
    }
    socket_.reset();
}

UniqueFd TcpClient::takeSocket()
{
    // Ownership of the descriptor goes to the caller. With the flag cleared, a later connect()
    // opens a new socket instead of reporting the old connection.
    connected_ = false;
    return std::move(socket_);
}

void TcpClient::abort()
{
    if (socket_) {
        // Lingering on, with a time of 0: the close then drops unsent data and sends a reset in
        // place of the normal FIN. It has to be set before the descriptor is closed.
        const linger reset{1, 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    connected_ = false;
    socket_.reset();
}

long TcpClient::sendAll(const char* bytes, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        // Looked at on every pass, because a socket that keeps taking bytes never gets to
        // waitFor().
        if (cancelled()) {
            lastError_ = ECANCELED;
            return -1;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // could end the process. The kernel may take just a part: of 1000 bytes it takes 600, and
        // the next pass offers the other 400.
        const ssize_t count = ::send(socket_.get(), bytes + sent, size - sent, MSG_NOSIGNAL);
        if (count >= 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError_ = errno;
            return -1;
        }
        // The time without progress counts from the last bytes that went out.
        if (waitFor(POLLOUT, stallTimeout_) <= 0)
            return -1;
    }
    return static_cast<long>(sent);
}

long TcpClient::sendLine(const std::string& text, const std::string& eol)
{
    if (!socket_)
        return -1;
    const std::string line = text + eol;
    return sendAll(line.data(), line.size());
}

TcpClient::PeerEnd TcpClient::shutdownSendAndWaitClose(Milliseconds timeout)
{
    if (!connected_) {
        lastError_ = ENOTCONN;
        return PeerEnd::Reset;
    }
    ::shutdown(socket_.get(), SHUT_WR);
    // One deadline for the whole exchange, so a peer that keeps sending small pieces cannot
    // stretch the wait.
    const Clock::time_point deadline = Clock::now() + timeout;
    char discard[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        if (waitFor(POLLIN, std::max(left, Milliseconds(0))) <= 0)
            return PeerEnd::Silent;
        const ssize_t count = ::recv(socket_.get(), discard, sizeof discard, MSG_DONTWAIT);
        if (count == 0)
            return PeerEnd::Closed;
        // EAGAIN and EINTR only mean that nothing could be read this time, so the loop waits
        // again; other errors count as a reset.
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            lastError_ = errno;
            return PeerEnd::Reset;
        }
        // A receiver sends nothing; whatever came is dropped.
    }
}

namespace {

// The most to ask for next: the piece, or what is left below the limit.
std::size_t nextPiece(std::size_t piece, long long limit, long long total)
{
    if (limit < 0)
        return piece;
    // With a piece of 512 and a limit of 1000, the calls ask for 512, then for 488, then for 0,
    // which the callers take as the end.
    return static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(piece), limit - total));
}

} // namespace

TcpClient::StreamResult TcpClient::sendStream(LockedFile& stream, std::size_t blockSize,
                                              const BlockSent& blockSent, long long limit)
{
    StreamResult result;
    if (!socket_) {
        lastError_ = ENOTCONN;
        result.end = StreamEnd::SendFailed;
        return result;
    }
    std::vector<char> block(blockSize);
    for (;;) {
        const std::size_t wanted = nextPiece(block.size(), limit, result.total);
        // A limit that is reached ends as Complete, the default in StreamResult, just as the end
        // of the file does.
        if (wanted == 0)
            return result;
        const ssize_t count = stream.read(block.data(), wanted);
        if (count == 0)
            return result;
        if (count < 0) {
            lastError_ = errno;
            result.end = StreamEnd::ReadFailed;
            return result;
        }
        // sendAll() has already set lastError_. The total counts whole blocks, so a part of this
        // block that went out before the failure is not in it.
        if (sendAll(block.data(), static_cast<std::size_t>(count)) < 0) {
            result.end = StreamEnd::SendFailed;
            return result;
        }
        result.total += count;
        if (blockSent)
            blockSent(block.data(), static_cast<std::size_t>(count), result.total);
    }
}

TcpClient::StreamResult TcpClient::sendFile(LockedFile& stream, std::size_t pieceSize,
                                            const PieceSent& pieceSent, long long limit)
{
    StreamResult result;
    if (!socket_) {
        lastError_ = ENOTCONN;
        result.end = StreamEnd::SendFailed;
        return result;
    }
    for (;;) {
        if (cancelled()) {
            lastError_ = ECANCELED;
            result.end = StreamEnd::SendFailed;
            return result;
        }
        // From the file's own position, which it moves on, so a fallback carries on from there.
        const std::size_t wanted = nextPiece(pieceSize, limit, result.total);
        if (wanted == 0)
            return result;
        ssize_t count;
        int sendError;
        {
            // sendfile has no flag like MSG_NOSIGNAL, so SIGPIPE is dealt with around this one
            // call.
            SigpipeHeld held;
            count = ::sendfile(socket_.get(), stream.handle(), nullptr, wanted);
            // Taken before the guard's destructor runs, since that may change errno, and put back
            // after it.
            sendError = errno;
        }
        errno = sendError;
        if (count == 0)
            return result;
        if (count > 0) {
            result.total += count;
            if (pieceSent)
                pieceSent(result.total);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The time without progress counts from the last bytes that went out.
            if (waitFor(POLLOUT, stallTimeout_) <= 0) {
                result.end = StreamEnd::SendFailed;
                return result;
            }
            continue;
        }
        // Only a refusal before the first byte leads to the fallback; once bytes have gone out,
        // the same errno is handled as a failure below.
        if ((errno == EINVAL || errno == ENOSYS) && result.total == 0)
            break;
        // sendfile does not say which side failed; a socket with an error of its own is the
        // connection, anything else the file.
        const int error = errno;
        // Stays 0 if getsockopt itself fails, and then sendfile's own error decides.
        int socketError = 0;
        socklen_t length = sizeof socketError;
        ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &socketError, &length);
        lastError_ = socketError != 0 ? socketError : error;
        result.end = socketError != 0 || error == EPIPE || error == ECONNRESET
                         ? StreamEnd::SendFailed
                         : StreamEnd::ReadFailed;
        return result;
    }

    // A file the kernel cannot send from (some /proc files, for one) goes through a buffer.
    StreamResult copied = sendStream(
        stream, pieceSize,
        [&](const char*, std::size_t, long long total) {
            // The fallback starts only while the total is 0, so its totals and the unchanged limit
            // are right for the caller without any adjustment.
            if (pieceSent)
                pieceSent(total);
        },
        limit);
    return copied;
}

} // namespace vantrope
