#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrope::soak {

// What a hostile peer does with its one connection.
enum class Hostility {
    RandomBytes,     // up to 64 KiB of random bytes, CR LF among them by chance, then a close
    EndlessLine,     // a line that never ends, until the receiver drops it or time runs out
    BytesThenReset,  // a few bytes, then a reset (SO_LINGER 0)
    Silent,          // nothing at all for up to 150 ms, then a close
    ConnectAndClose, // a close right after the connect
    StrayName,       // a well-formed name line and no content connection after it
    NulFlood,        // NUL bytes without end, which never reach a line
};

inline constexpr Hostility kHostilities[] = {
    Hostility::RandomBytes, Hostility::EndlessLine,     Hostility::BytesThenReset,
    Hostility::Silent,      Hostility::ConnectAndClose, Hostility::StrayName,
    Hostility::NulFlood,
};

struct PeerOutcome
{
    bool connected = false;
    std::size_t bytesSent = 0;
};

// Plays one hostile peer from the loopback address source against the receiver on
// 127.0.0.1:port. Every step is bounded in bytes and time, so the peer ends by itself whatever
// the receiver does.
PeerOutcome playHostilePeer(std::uint16_t port, const char* source, Hostility hostility,
                            std::uint32_t seed);

} // namespace vantrope::soak
