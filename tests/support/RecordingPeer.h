#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrope::test {

// A listener on 127.0.0.1 that serves connections one after the other on a thread of its own,
// reading each until the far side closes it, and keeps what arrived and when. It never writes.
class RecordingPeer
{
public:
    // The system clock, which also stamps what the kernel receives.
    using Clock = std::chrono::system_clock;

    // The thread sees an event only once it is scheduled, so its own readings can lag; the
    // kernel's stamp of the last bytes does not.
    struct Connection
    {
        std::string bytes;
        Clock::time_point accepted; // no earlier than the connection's arrival
        Clock::time_point closed;   // no earlier than the far side's close
        // When the kernel received the last bytes: no later than the close. Empty without bytes.
        std::optional<Clock::time_point> lastBytesArrived;
    };

    RecordingPeer();
    ~RecordingPeer();
    RecordingPeer(const RecordingPeer&) = delete;
    RecordingPeer& operator=(const RecordingPeer&) = delete;

    std::uint16_t port() const { return port_; }

    // Serves whatever is still queued, then stops. Call it once the sender is done: every
    // connection the sender made has then been served or waits in the queue, so none is missed.
    // Returns the connections in the order they were accepted.
    std::vector<Connection> finish();

private:
    void serve();
    void serveOne();

    std::uint16_t port_ = 0; // before listener_, which sets it
    UniqueFd listener_;
    UniqueFd stop_;
    std::vector<Connection> connections_; // touched by the serving thread until it is joined
    std::thread thread_;
};

// A port on 127.0.0.1 that is bound but not listening, so connecting to it is refused until
// listen() is called.
class BoundPort
{
public:
    BoundPort();
    std::uint16_t port() const { return port_; }
    void listen();
    // Whether a connection waits to be accepted, without waiting for one.
    bool connectionWaiting() const;

private:
    std::uint16_t port_ = 0; // before fd_, which sets it
    UniqueFd fd_;
};

} // namespace vantrope::test
