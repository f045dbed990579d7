#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrope::test {

// A peer that speaks the wire format byte by byte, written apart from the program's own
// client and server so that a fault shared by both cannot hide.

// Binds the socket to the loopback address source (127.0.0.2, 127.0.0.3, ... stand for other
// machines), leaving the port to the connect; false when it cannot.
bool bindSource(int fd, const char* source);
// Connects to 127.0.0.1:port, from the loopback address source where one is given (127.0.0.2,
// 127.0.0.3, ... stand for other machines); an invalid fd when refused.
UniqueFd rawConnect(std::uint16_t port, const char* source = nullptr);
// Connects an IPv6 socket to [address]:port (a v4-mapped address goes out as IPv4); an invalid
// fd when refused.
UniqueFd rawConnectIpv6(std::uint16_t port, const char* address = "::1");
// Whether this system has an IPv6 loopback to test with.
bool hasIpv6Loopback();
// Sends all bytes (MSG_NOSIGNAL); false on failure.
bool rawSendAll(int fd, const std::string& bytes);
// Shutdown both ways and close, as the sender does.
void rawClose(UniqueFd& fd);
// Closes with SO_LINGER 0, so the peer sees a reset.
void rawReset(UniqueFd& fd);
// One connection carrying bytes, then closed.
bool rawSendConnection(std::uint16_t port, const std::string& bytes);

// A listening socket on 127.0.0.1 (or ::1), port chosen by the system.
class RawListener
{
public:
    explicit RawListener(int backlog = 16, bool ipv6 = false);
    std::uint16_t port() const { return port_; }
    // Accepts one connection and reads until the peer closes. Waits at most timeoutMs for the
    // connection; returns false on time-out.
    bool acceptAll(std::string& received, int timeoutMs = 10000);
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

// A listener on 127.0.0.1 whose accept queue is full, so the kernel drops every further SYN and
// a connect to it waits, as toward a peer behind a firewall that drops packets.
class FullListenQueue
{
public:
    FullListenQueue();
    std::uint16_t port() const { return listener_.port(); }

private:
    RawListener listener_{0};
    std::vector<UniqueFd> queued_;
};

} // namespace vantrope::test
