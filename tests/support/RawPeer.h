#pragma once

#include "UniqueFd.h"

#include <cstdint>
#include <string>

namespace vantrope::test {

// A peer that speaks the wire format byte by byte, written apart from the program's own
// client and server so that a fault shared by both cannot hide.

// Connects to 127.0.0.1:port, from the loopback address source where one is given (127.0.0.2,
// 127.0.0.3, ... stand for other machines); an invalid fd when refused.
UniqueFd rawConnect(std::uint16_t port, const char* source = nullptr);
// Sends all bytes (MSG_NOSIGNAL); false on failure.
bool rawSendAll(int fd, const std::string& bytes);
// Shutdown both ways and close, as the sender does.
void rawClose(UniqueFd& fd);
// Closes with SO_LINGER 0, so the peer sees a reset.
void rawReset(UniqueFd& fd);
// One connection carrying bytes, then closed.
bool rawSendConnection(std::uint16_t port, const std::string& bytes);

// A listening socket on 127.0.0.1, port chosen by the system.
class RawListener
{
public:
    RawListener();
    std::uint16_t port() const { return port_; }
    // Accepts one connection and reads until the peer closes. Waits at most timeoutMs for the
    // connection; returns false on time-out.
    bool acceptAll(std::string& received, int timeoutMs = 10000);
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

} // namespace vantrope::test
