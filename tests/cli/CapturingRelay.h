#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vantrope::test {

// A TCP forwarder between a sender and a receiver, as a machine on the path would be: listens
// on address (a loopback address standing for another machine), forwards each connection to
// 127.0.0.1:target one at a time, and keeps every byte that came from the sender's side. With
// cutAfter, a connection is reset both ways once that many bytes came from the sender.
class CapturingRelay
{
public:
    CapturingRelay(const char* address, std::uint16_t target,
                   std::optional<std::size_t> cutAfter = std::nullopt);
    ~CapturingRelay();
    CapturingRelay(const CapturingRelay&) = delete;
    CapturingRelay& operator=(const CapturingRelay&) = delete;

    std::uint16_t port() const { return port_; }
    // What came from the sender's side so far, over every connection.
    std::string fromSender() const;

private:
    void run();
    void relay(UniqueFd client);

    std::uint16_t target_;
    std::optional<std::size_t> cutAfter_;
    UniqueFd listener_;
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string fromSender_;
    std::thread thread_;
};

} // namespace vantrope::test
