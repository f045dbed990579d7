/*
 * Plays one client that misbehaves in the way asked for and reports whether it connected and how
 * many bytes it sent. The seed starts a generator of its own that picks sizes, bytes and pauses,
 * so the same seed repeats the same choices. After the connect, the switch runs one behaviour,
 * which ends by handing the socket to rawClose() or rawReset().
 */
#include "HostilePeer.h"

#include "LoopbackSocket.h"
#include "RawPeer.h"

#include <random>
#include <string>

namespace vantrope::soak {

namespace {

std::string randomBytes(std::mt19937& random, std::size_t count)
{
    // The distribution is over int because the standard does not allow char types there; 0 to 255
    // covers every byte value.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

std::size_t between(std::mt19937& random, std::size_t low, std::size_t high)
{
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

} // namespace

PeerOutcome playHostilePeer(std::uint16_t port, const char* source, Hostility hostility,
                            std::uint32_t seed)
{
    std::mt19937 random(seed);
    PeerOutcome outcome;
    // More than ten peers at once outnumber the receiver's handlers, so some wait in the listen
    // queue for their turn; a connect that is not accepted by then counts as not connected.
    UniqueFd fd = connectWithin(port, std::chrono::seconds(5), source);
    if (!fd)
        return outcome;
    outcome.connected = true;
    // Counted from the finished connect, so time spent waiting in the listen queue does not
    // shorten the sending.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);

    switch (hostility) {
    case Hostility::RandomBytes:
        outcome.bytesSent =
            sendUntil(fd.get(), randomBytes(random, between(random, 1, 65536)), deadline);
        test::rawClose(fd);
        break;
    case Hostility::EndlessLine:
    case Hostility::NulFlood: {
        const char filler = hostility == Hostility::NulFlood
                                ? '\0'
                                : static_cast<char>('A' + between(random, 0, 25));
        const std::string piece(16384, filler);
        // At most 16 pieces of 16384 bytes, 262144 in all. A short count means that the deadline
        // passed or the connection failed, so no further piece is tried.
        for (int i = 0; i < 16 && Clock::now() < deadline; ++i) {
            const std::size_t sent = sendUntil(fd.get(), piece, deadline);
            outcome.bytesSent += sent;
            if (sent < piece.size())
                break;
        }
        test::rawReset(fd);
        break;
    }
    case Hostility::BytesThenReset:
        outcome.bytesSent =
            sendUntil(fd.get(), randomBytes(random, between(random, 1, 200)), deadline);
        test::rawReset(fd);
        break;
    case Hostility::Silent:
        idleUntil(fd.get(), Clock::now() + std::chrono::milliseconds(between(random, 10, 150)));
        test::rawClose(fd);
        break;
    case Hostility::ConnectAndClose:
        test::rawClose(fd);
        break;
    case Hostility::StrayName:
        outcome.bytesSent = sendUntil(
            fd.get(), "stray-" + std::to_string(between(random, 0, 999)) + ".bin\r\n", deadline);
        test::rawClose(fd);
        break;
    }
    return outcome;
}

} // namespace vantrope::soak
