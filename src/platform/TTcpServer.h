#pragma once

#include "TCustomIpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantrope {

// Blocking IPv4 TCP server: one listening thread and a pool of at most kMaxHandlers handler
// threads. Each accepted connection is served by one handler thread, which calls OnAccept and
// then shuts the connection down and closes it, whatever the handler did. While every handler
// is busy, further connections wait in the listen queue of kBacklog.
class TTcpServer
{
public:
    static constexpr int kMaxHandlers = 10;
    static constexpr int kBacklog = 5;

    // Runs on a handler thread. An exception ends that handler thread silently.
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
    // raised: the server is then active but not Listening(). false: stops listening, wakes every
    // handler (their connections are shut down) and joins all threads.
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
