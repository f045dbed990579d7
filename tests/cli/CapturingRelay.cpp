/*
 * Runs a small TCP forwarder on its own thread, recording what the connecting side sends. The
 * constructor opens the listener and a stop pipe before it starts the thread; the thread accepts
 * one client, relays it to its end, then accepts the next. The recorded bytes are shared with the
 * caller's thread under a mutex. Destruction closes the pipe's write end, which wakes whichever
 * poll the thread is blocked in.
 */
#include "CapturingRelay.h"

#include "RawPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrope::test {

CapturingRelay::CapturingRelay(const char* address, std::uint16_t target,
                               std::optional<std::size_t> cutAfter)
    : target_(target), cutAfter_(cutAfter)
{
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    socklen_t length = sizeof local;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        ::listen(listener_.get(), 4) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        throw std::runtime_error("the relay cannot listen");
    // The port was left at zero for bind, so the kernel picked a free one; getsockname wrote it
    // back into local.
    port_ = ntohs(local.sin_port);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    stopRead_ = UniqueFd(fds[0]);
    stopWrite_ = UniqueFd(fds[1]);
    // Started last, because run() uses the listener and the pipe at once.
    thread_ = std::thread([this] { run(); });
}

CapturingRelay::~CapturingRelay()
{
    // No byte is written: closing the write end makes poll report a hang-up on stopRead_. This
    // must come before the join, which would otherwise wait forever on a poll without a time-out.
    stopWrite_.reset();
    thread_.join();
}

std::string CapturingRelay::fromSender() const
{
    std::lock_guard lock(mutex_);
    return fromSender_;
}

void CapturingRelay::run()
{
    for (;;) {
        pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0)
            return;
        UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client)
            relay(std::move(client));
    }
}

void CapturingRelay::relay(UniqueFd client)
{
    UniqueFd server = rawConnect(target_);
    if (!server)
        return;
    std::size_t passed = 0;
    char buffer[65536];
    bool clientOpen = true;
    bool serverOpen = true;
    while (clientOpen || serverOpen) {
        // poll ignores a negative descriptor and gives it zero revents, so a direction that has
        // ended does not wake the loop again.
        pollfd fds[3] = {{clientOpen ? client.get() : -1, POLLIN, 0},
                         {serverOpen ? server.get() : -1, POLLIN, 0},
                         {stopRead_.get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents != 0)
            break;
        if (fds[0].revents != 0) {
            const ssize_t count = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (count <= 0) {
                // Passes on the end of one direction as a half-close, so the answer still to come
                // from the other side gets through.
                clientOpen = false;
                ::shutdown(server.get(), SHUT_WR);
            } else {
                {
                    // Recorded before forwarding, so bytes the target has reacted to are already
                    // visible in fromSender().
                    std::lock_guard lock(mutex_);
                    fromSender_.append(buffer, static_cast<std::size_t>(count));
                }
                passed += static_cast<std::size_t>(count);
                // The chunk that reaches the limit is recorded but not forwarded. With cutAfter
                // 100 and two chunks of 60, the target gets the first 60 while fromSender() holds
                // 120.
                if (cutAfter_ && passed >= *cutAfter_)
                    break;
                rawSendAll(server.get(), std::string(buffer, static_cast<std::size_t>(count)));
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t count = ::recv(server.get(), buffer, sizeof buffer, 0);
            if (count <= 0) {
                serverOpen = false;
                ::shutdown(client.get(), SHUT_WR);
            } else {
                rawSendAll(client.get(), std::string(buffer, static_cast<std::size_t>(count)));
            }
        }
    }
    rawReset(client);
    rawReset(server);
}

} // namespace vantrope::test
