#pragma once

#include "TCustomIpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantrope {

// Blocking IPv4 TCP server: one listening thread and a pool of at most kMaxHandlers handler
// threads. Each accepted connection is served by one handler thread, which calls OnAccept and
// then shuts the connection down and closes it, whatever the handler did.
//
// Connections from one peer address are served one at a time, in the order they were accepted,
// while different addresses are served at once: a peer's connections depend on each other, and
// a slow or silent peer must not hold up the others. A connection that waits for its address's
// turn holds no thread. At most kMaxWaitingPerPeer wait per address (more are closed unserved)
// and kMaxHeld connections are held in all; beyond that, further connections wait in the listen
// queue of kBacklog. Accepted connections use TCP keepalive, so a peer that vanished is noticed.
class TTcpServer
{
public:
    static constexpr int kMaxHandlers = 10;
    // Room for a burst of connects from many peers: with a queue of 5, the kernel drops the
    // handshakes that overflow it, and may reset a connection its client already counts as
    // made. Waiting in the queue costs nothing, since accepted connections are held without a
    // thread.
    static constexpr int kBacklog = 64;
    static constexpr int kMaxWaitingPerPeer = 16;
    static constexpr int kMaxHeld = 128;

    // Runs on a handler thread. An exception ends the connection silently. Reads on the client
    // end early once the server stops.
    using AcceptHandler = std::function<void(TCustomIpClient& client)>;

    explicit TTcpServer(AcceptHandler onAccept);
    ~TTcpServer();
    TTcpServer(const TTcpServer&) = delete;
    TTcpServer& operator=(const TTcpServer&) = delete;

    // Setting a value that differs from the present one stops the server first.
    void SetLocalHost(const std::string& host);
    void SetLocalPort(const std::string& port);
    const std::string& LocalHost() const;
    const std::string& LocalPort() const;

    // true: resolves the host and the port (EConvertError for a port text that is not a number),
    // binds, listens and starts the listening thread. A bind or listen the system refuses is not
    // raised: the server is then active but not Listening(). false: stops listening, ends the
    // reads of every handler (TCustomIpClient::Failure::Stopped), joins all threads and closes
    // the connections that were still waiting.
    void SetActive(bool active);
    bool Active() const;
    bool Listening() const;
    // Why the last activation does not listen (the system's text); empty while listening.
    const std::string& ListenError() const;
    // The port actually bound (useful when the port text was empty); 0 when not listening.
    std::uint16_t BoundPort() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantrope
