#pragma once

#include "platform/LineReader.h"
#include "platform/PeerAddress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace vantrope {

// An accepted connection, valid while the server's accept handler runs. It does not own the
// socket: the server closes it after the handler. Reads wait at most the time-out set and until
// the deadline set, and end early when the server stops; each shows as an error, with
// lastFailure() saying which. A connection that does not wait (setWaiting(false)) answers
// kNothingYet instead of waiting.
class AcceptedConnection : public PeekableStream
{
public:
    enum class Failure {
        None,
        TimedOut,    // no byte arrived within the time-out, or by the deadline
        Stopped,     // the server is stopping
        SystemError, // a reset or another error of the socket; see error()
    };

    // stopping is raised, and stopEvent made readable, when the server stops; either may be
    // absent (-1 / null) where nothing stops the connection.
    AcceptedConnection(int socket, const PeerAddress& remoteAddress = {},
                       std::chrono::steady_clock::time_point acceptedAt = {},
                       const std::atomic<bool>* stopping = nullptr, int stopEvent = -1)
        : socket_(socket), remoteAddress_(remoteAddress), acceptedAt_(acceptedAt),
          stopping_(stopping), stopEvent_(stopEvent)
    {}

    int peek(char* buffer, int size) override;
    int take(char* buffer, int size) override;

    // Waits for data; returns the count, 0 once the peer has closed, negative on error.
    int read(char* buffer, int size) { return take(buffer, size); }

    // Moves up to size waiting bytes from the connection into the pipe without copying them
    // through user space; waits like a read. The pipe must be able to take size bytes. Returns
    // the count, 0 once the peer has closed, negative on error.
    long spliceTo(int pipeWrite, std::size_t size);

    // Makes the server's close of the connection a reset, which tells a peer that has sent
    // everything that it was not taken.
    void resetOnClose();

    // How long a read waits for the next byte; zero or less waits without end.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    // After this, a read that finds nothing waiting fails as timed out, however recent the
    // last byte was. Bytes that arrived in time are still read.
    void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    void setWaiting(bool waiting) { waiting_ = waiting; }

    // Why the last read returned an error.
    Failure lastFailure() const { return failure_; }
    int error() const { return error_; }

    int handle() const { return socket_; }
    // The peer's address; an IPv4 peer's is the same whether it came by IPv4 or v4-mapped.
    const PeerAddress& remoteAddress() const { return remoteAddress_; }
    std::string remoteHost() const;
    // The peer's port, asked of the socket; 0 when it cannot say.
    int remotePort() const;
    // When the server accepted the connection, which may be a while before it is served.
    std::chrono::steady_clock::time_point acceptedAt() const { return acceptedAt_; }

private:
    int receive(char* buffer, int size, int flags);
    // Runs a non-blocking read until it has something or fails, waiting in between.
    template <typename Read> long readWaiting(Read read);
    // Waits until the socket is readable: false (with failure_ set) on time-out or stop.
    bool waitReadable();

    int socket_;
    PeerAddress remoteAddress_;
    std::chrono::steady_clock::time_point acceptedAt_;
    const std::atomic<bool>* stopping_;
    int stopEvent_;
    std::chrono::milliseconds timeout_{0};
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    bool waiting_ = true;
    bool nonBlocking_ = false;
    Failure failure_ = Failure::None;
    int error_ = 0;
};

} // namespace vantrope
