#pragma once

#include "LoopbackSocket.h"

#include <cstdint>

namespace vantrope::soak {

// Waits until no connection to the listening port is still on its way to the server: none
// half-open and none in the listening socket's accept queue. While that queue is full, the
// server's kernel drops the last packet of a handshake that the client already counts as done,
// and completes it on a retransmission later; so a client can have connected, and even closed,
// while its connection reaches the server only after ones that connected after it. False when
// something is still pending at the deadline.
bool awaitNothingPending(std::uint16_t port, Clock::time_point deadline);

// Whether such a connection is pending now.
bool somethingPending(std::uint16_t port);

} // namespace vantrope::soak
