/*
 * Shared plumbing for the benches: child processes, loopback sockets, temporary folders and test
 * files. Failed system calls mostly become exceptions, so a bench stops instead of printing a
 * figure for work that was not done. The draining listener owns a thread that starts with the
 * object, discards what it receives and is joined by the destructor.
 */
#include "BenchSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/socket.h>
#include <vector>

namespace vantrope::bench {

namespace {

// Longer than any benchmark runs.
constexpr std::chrono::hours kNoLimit{24};

} // namespace

std::string readLine(test::ChildProcess& child)
{
    // No line becomes an empty string, which a caller cannot tell from a blank line.
    return child.readLine(kNoLimit).value_or("");
}

double finish(test::ChildProcess& child)
{
    if (child.wait(kNoLimit) != 0)
        throw std::runtime_error("a child failed");
    return child.cpuSeconds();
}

UniqueFd connectTo(std::uint16_t port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    return fd;
}

UniqueFd listenOnLoopback(std::uint16_t& port, int backlog)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays 0, so bind picks a free one and getsockname below reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), backlog) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
    return fd;
}

UniqueFd acceptOneAnnounced()
{
    std::uint16_t port = 0;
    UniqueFd listener = listenOnLoopback(port, 1);
    std::printf("%u\n", port);
    // Stdout on a pipe is buffered: without the flush the parent would wait for the port while
    // accept4 waits for the parent.
    std::fflush(stdout);
    return UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::string makeTempDir()
{
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // mkdtemp writes the real name over the X's in this string, which is then returned.
    std::string pattern = (base / "vantrope-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

DrainingListener::DrainingListener() : fd_(listenOnLoopback(port_))
{
    thread_ = std::thread([this] { drain(); });
}

DrainingListener::~DrainingListener()
{
    // Set before the shutdown, so a thread between two connections leaves its loop too. A
    // connection being read is read to its end before the join returns.
    stopping_ = true;
    // Wakes the accepting thread.
    ::shutdown(fd_.get(), SHUT_RDWR);
    thread_.join();
}

void DrainingListener::drain()
{
    std::vector<char> buffer(256 * 1024);
    while (!stopping_) {
        UniqueFd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            // These concern a single attempt; any other error, such as the one after shutdown,
            // ends the thread.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        while (::recv(connection.get(), buffer.data(), buffer.size(), 0) > 0) {
        }
    }
}

void writePatternFile(const std::string& path, std::uint64_t bytes)
{
    // No larger than the file: many small files are made in a moment.
    std::vector<char> block(std::max<std::uint64_t>(1, std::min<std::uint64_t>(1 << 20, bytes)));
    // The second term shifts the pattern every 251 bytes, so it does not simply repeat every 256.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0; written < bytes;) {
        // The last chunk may be short: 2.5 MiB goes out as 1 MiB, 1 MiB and 512 KiB.
        const std::size_t chunk = std::min<std::uint64_t>(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(chunk));
        written += chunk;
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace vantrope::bench
