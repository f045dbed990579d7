#pragma once

#include "platform/AcceptedConnection.h"
#include "platform/LineRequest.h"
#include "platform/PeerAddress.h"
#include "platform/UniqueFd.h"

#include <chrono>
#include <cstddef>

namespace vantrope {

// Serves the connections that a TcpServer accepts. The server keeps each address's connections
// in the order they were accepted and gives the next one its turn once the one before it is
// done; at that turn the handler says how the connection is to be served. Calls marked "loop"
// come from the server's event loop, one at a time, and must never wait on a peer: every other
// connection waits with them.
class ConnectionHandler
{
public:
    using Clock = std::chrono::steady_clock;

    // How a connection is served once its turn has come.
    struct Service
    {
        // false: serve() on a thread of its own. true: the server first reads a LineRequest of at
        // most maxLineBytes without a thread, and hands it to linesRead().
        bool readsLines = false;
        std::size_t maxLineBytes = 0;
        // From the accept, in all: a request not complete by then ends timed out.
        std::chrono::milliseconds lineTime{0};
        // With readsLines: before a byte is read, the first bytes are looked at (peeked, left in
        // place) and opened() says whether the connection goes on to its lines.
        bool sniffsTls = false;
    };

    // What the first bytes of a sniffed connection showed.
    enum class Opening {
        Plain, // anything but a TLS ClientHello, or too few bytes by the deadline or the close
        Tls,   // a TLS ClientHello
    };
    enum class AfterOpening {
        ReadLines, // on as any other connection: its lines are read
        Refused,   // closed at once with a reset
        TakenOver, // the handler took the socket; the address's turn ends
    };

    virtual ~ConnectionHandler() = default;

    // Loop: whether a connection from address is to be served at all. A connection refused here
    // is closed at once with a reset, before anything is read or written, and nothing else of
    // the handler hears of it.
    virtual bool admits(const PeerAddress& address)
    {
        (void)address;
        return true;
    }
    // Loop: a connection from address was accepted. Its turn comes later, or, if the server
    // stops first, closedUnserved() counts it.
    virtual void accepted(const PeerAddress& address) { (void)address; }
    // Loop: the connection's turn has come; the address's earlier connections are done.
    virtual Service serviceFor(const PeerAddress& address, Clock::time_point acceptedAt) = 0;
    // Loop: the request that serviceFor() asked for is complete, or ended early (too long, timed
    // out, broken, the server stopping: connection.lastFailure() says which). The server closes
    // the connection afterwards.
    virtual void linesRead(AcceptedConnection& connection, const LineRequest& request)
    {
        (void)connection;
        (void)request;
    }
    // Loop: the first bytes of a connection whose Service asked for it. A handler that answers
    // TakenOver has moved the socket out of socket and serves it elsewhere, off the loop; for
    // Refused and TakenOver linesRead() does not follow.
    virtual AfterOpening opened(UniqueFd& socket, const PeerAddress& address,
                                Clock::time_point acceptedAt, Opening opening)
    {
        (void)socket;
        (void)address;
        (void)acceptedAt;
        (void)opening;
        return AfterOpening::ReadLines;
    }
    // A thread of its own: serves the connection. The server closes it afterwards.
    virtual void serve(AcceptedConnection& connection) = 0;
    // Loop: count connections from address were closed before their turn, as the server stopped.
    virtual void closedUnserved(const PeerAddress& address, int count)
    {
        (void)address;
        (void)count;
    }
};

} // namespace vantrope
