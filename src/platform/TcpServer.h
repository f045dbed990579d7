#pragma once

#include "platform/AcceptedConnection.h"
#include "platform/ConnectionHandler.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantrope {

// TCP server. With no local host it listens on every address of both families, IPv4 peers
// reaching it as v4-mapped addresses, and on every IPv4 address alone where the system has no
// IPv6; a local host binds its first address (resolveHostAddresses). One event loop thread accepts,
// holds the connections that wait for their turn as descriptors, and reads request lines where the
// handler asks for them; a connection that the handler serves on a thread gets a thread of its own
// while it is served. Connections from one peer address are served one at a time, in the order they
// were accepted, while different addresses are served at once: a peer's connections depend on each
// other, and a slow or silent peer must not hold up the others. After its handler, a connection is
// shut down and closed, whatever the handler did. Accepted connections use TCP keepalive, so a peer
// that vanished is noticed.
//
// At most kMaxWaitingPerPeer connections wait per address and kMaxHeld are held in all (fewer
// under a low descriptor limit); past that the server stops accepting until there is room
// again, and the kernel's listen queue holds what comes meanwhile. Nothing is closed for want of
// room.
class TcpServer
{
public:
    // Room for a burst of connects from many peers, and for what arrives while the server does
    // not accept: the kernel drops the handshakes that overflow its queue. Waiting there costs
    // nothing. The kernel caps it at net.core.somaxconn.
    static constexpr int kBacklog = 1024;
    // Far beyond what a sender that does not wait between connections has open at once.
    static constexpr int kMaxWaitingPerPeer = 1024;
    static constexpr int kMaxHeld = 4096;

    // The handler decides per connection how it is served; it must outlive the server.
    explicit TcpServer(ConnectionHandler& handler);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Setting a value that differs from the present one stops the server first.
    void setLocalHost(const std::string& host);
    void setLocalPort(const std::string& port);
    const std::string& localHost() const;
    const std::string& localPort() const;

    // Unless active already: resolves the host and the port (InvalidNumberError for a port text
    // that is not a number), binds, listens and starts the event loop. A bind or listen the
    // system refuses is not raised: the server is then active but not listening.
    void start();
    // Stops listening, ends the reads of every connection in service
    // (AcceptedConnection::Failure::Stopped), joins all threads, and closes the connections that
    // were still waiting with a reset, counting them to the handler
    // (ConnectionHandler::closedUnserved). Does nothing while not active.
    void stop();
    bool isActive() const;
    bool isListening() const;
    // Why the last activation does not listen (the system's text); empty while listening.
    const std::string& errorString() const;
    // The port actually bound (useful when the port text was empty); 0 when not listening.
    std::uint16_t serverPort() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantrope
