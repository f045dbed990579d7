#pragma once

#include "platform/HostPortRules.h"
#include "platform/LockedFile.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// TCP client over IPv4 or IPv6, one socket at a time. Socket errors are never raised: they show
// only in results and in lastError(). The destination is kept as text and resolved at the first
// connect, once for as long as the texts stay the same. Every wait is bounded: a connect by the
// connect time-out, a send by the time it may go without progress; and every wait ends early once
// the cancel flag is set.
class TcpClient
{
public:
    using Milliseconds = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    // Setting a value that differs from the present one closes an open socket first.
    void setRemoteHost(const std::string& host);
    void setRemotePort(const std::string& port);
    const std::string& remoteHost() const { return host_; }
    const std::string& remotePort() const { return port_; }
    // The local address bound before connecting; empty leaves the choice to the system.
    void setLocalHost(const std::string& host);
    const std::string& localHost() const { return localHost_; }

    void setConnectTimeout(Milliseconds timeout) { connectTimeout_ = timeout; }
    void setStallTimeout(Milliseconds timeout) { stallTimeout_ = timeout; }
    // Watched during every wait; null for none. It must outlive its use here.
    void setCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // The destination as the texts give it, looked up once until a text changes.
    struct Resolved
    {
        std::vector<HostAddress> addresses; // empty: the host gives none
        std::uint16_t port = 0;
        std::vector<HostAddress> locals; // of the local host, when one is set
    };
    // Resolves the host and then the port, raising as connect() does; kept until a text changes.
    const Resolved& resolve();

    // Resolves the host and then the port (InvalidNumberError for a port text that is not a port
    // number, and for port 0), and tries the host's addresses in order (resolveHostAddresses)
    // until one connects, all within the connect time-out: for each, a socket of its family,
    // bound to the local host's first address of that family if a local host is set.
    // EDESTADDRREQ when the host gives no address; otherwise a failure reports the first
    // address's error, or ECANCELED. Returns isConnected().
    bool connect();
    // Shuts down both directions if connected, then closes an open socket. Never raises.
    void disconnect();
    // Closes at once with a reset (SO_LINGER 0), so the peer can tell a cut-off from an end.
    void abort();
    bool isConnected() const { return connected_; }
    // The connected socket, for a protocol that runs over it (TLS); the client is closed then.
    UniqueFd takeSocket();
    // errno of the last failure: ETIMEDOUT for a time-out, ECANCELED for a cancel.
    int lastError() const { return lastError_; }

    // Sends every byte, waiting no longer than the stall time-out allows for each to go.
    // Returns the count sent or negative (lastError() says why).
    long sendAll(const char* bytes, std::size_t size);
    // text and eol in one send. Returns the count sent or negative.
    long sendLine(const std::string& text, const std::string& eol = "\r\n");

    // How the peer ended its side after this side was shut down.
    enum class PeerEnd {
        Closed, // cleanly
        Reset,  // with a reset (lastError() says which error)
        Silent, // not within the time, or cancelled (lastError() ETIMEDOUT or ECANCELED)
    };
    // Ends this side of the connection and waits up to timeout for the peer to end its side.
    // The socket stays open until disconnect().
    PeerEnd shutdownSendAndWaitClose(Milliseconds timeout);

    // Sees every block once it has gone out, with the total sent so far.
    using BlockSent = std::function<void(const char* block, std::size_t size, long long total)>;

    enum class StreamEnd {
        Complete,   // a read gave no bytes: the end of the file
        ReadFailed, // lastError() holds the read's errno
        SendFailed, // lastError() holds the send's errno (ETIMEDOUT, ECANCELED included)
    };
    struct StreamResult
    {
        long long total = 0;
        StreamEnd end = StreamEnd::Complete;
    };

    // Sends the stream from its current position in blocks of at most blockSize bytes, one
    // send per block, until a read gives no bytes or fails, a send fails, or limit bytes have
    // gone out (a negative limit: none).
    StreamResult sendStream(LockedFile& stream, std::size_t blockSize = 512,
                            const BlockSent& blockSent = {}, long long limit = -1);

    // Sees the total sent so far after every piece.
    using PieceSent = std::function<void(long long total)>;
    // As sendStream, but the kernel moves the bytes from the file to the socket (sendfile), in
    // pieces of at most pieceSize bytes. Where the file refuses that, it goes on as sendStream.
    StreamResult sendFile(LockedFile& stream, std::size_t pieceSize,
                          const PieceSent& pieceSent = {}, long long limit = -1);

private:
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }
    // Waits for events on the socket in short slices, watching the cancel flag. 1 when ready,
    // 0 at the time-out (lastError_ ETIMEDOUT), -1 on a cancel or failure (lastError_ set).
    int waitFor(short events, Milliseconds timeout);
    bool connectTo(const HostAddress& address, const std::vector<HostAddress>& locals,
                   std::uint16_t port, Clock::time_point deadline);

    std::string host_;
    std::string port_;
    std::string localHost_;
    std::optional<Resolved> resolved_;
    Milliseconds connectTimeout_{10000};
    Milliseconds stallTimeout_{30000};
    const std::atomic<bool>* cancel_ = nullptr;
    UniqueFd socket_;
    bool connected_ = false;
    int lastError_ = 0;
};

} // namespace vantrope
