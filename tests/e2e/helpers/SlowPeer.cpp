// A receiver that reads slowly: it listens on 127.0.0.1, prints "port N", then serves one
// connection after the other, reading at most RATE bytes a second, and prints for each
// "connection I: accepted" and then how it ended: "connection I: B bytes, closed" or "... reset".
// It closes each connection once the far side has closed it, as a receiver does. Usage: slow_peer
// RATE
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using vantrope::UniqueFd;

int main(int argc, char** argv)
{
    const long rate = argc > 1 ? std::atol(argv[1]) : 1 << 20;
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A small receive buffer, set before listening so that the window offered at the handshake
    // is small too, keeps the sender's progress close to what was read here.
    const int small = 64 * 1024;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("slow_peer");
        return 1;
    }
    std::printf("port %u\n", ntohs(address.sin_port));
    std::fflush(stdout);

    // Reads in slices of a tenth of the rate, one slice every 100 ms.
    const std::size_t slice = static_cast<std::size_t>(rate / 10 > 0 ? rate / 10 : 1);
    std::vector<char> buffer(slice);
    for (int index = 1;; ++index) {
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            return 1;
        std::printf("connection %d: accepted\n", index);
        std::fflush(stdout);
        long long total = 0;
        ssize_t count;
        for (;;) {
            count = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            total += count;
            if (total > 4096)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::printf("connection %d: %lld bytes, %s\n", index, total,
                    count == 0 ? "closed" : (errno == ECONNRESET ? "reset" : "failed"));
        std::fflush(stdout);
    }
}
