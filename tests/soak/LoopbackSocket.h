#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrope::soak {

using Clock = std::chrono::steady_clock;

// Client sockets to 127.0.0.1 on which every wait ends by a deadline, so that no peer of the
// soak can hang it whatever the receiver does.

// Connects within the limit, from the loopback address source where one is given; an invalid fd
// when refused or not accepted in time. The socket stays non-blocking.
UniqueFd connectWithin(std::uint16_t port, std::chrono::milliseconds limit,
                       const char* source = nullptr);

// Sends as much of bytes as the receiver takes before the deadline; returns the count sent.
std::size_t sendUntil(int fd, std::string_view bytes, Clock::time_point deadline);

// Ends the sending direction and waits until the receiver closes the connection, which the
// server does once the receiver's handler has returned. False when that did not happen in time.
bool finishAndAwaitClose(int fd, Clock::time_point deadline);

// Waits until the receiver closes the connection or the deadline passes, sending nothing.
void idleUntil(int fd, Clock::time_point deadline);

} // namespace vantrope::soak
