// Receive throughput through the receiver, against a plain recv-and-write loop with the same
// buffer size, both fed over loopback by the same in-process sender. Then the zero-copy receiver
// with and without a disk reserve, against each other.
// Usage: receive_bench [BYTES] (default 1 GiB)

#include "platform/TcpServer.h"
#include "platform/UniqueFd.h"
#include "transfer/Receiver.h"

#include "BenchSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

// Sends bytes of a repeating pattern on one connection and waits until the far side closed it.
void sendConnection(std::uint16_t port, std::uint64_t bytes)
{
    static const std::vector<char> block = [] {
        std::vector<char> b(64 * 1024);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>(i * 7);
        return b;
    }();
    UniqueFd fd = bench::connectTo(port);
    for (std::uint64_t sent = 0; sent < bytes;) {
        std::size_t chunk = std::min<std::uint64_t>(block.size(), bytes - sent);
        ssize_t n = ::send(fd.get(), block.data(), chunk, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        sent += static_cast<std::uint64_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);
    char sink[16];
    while (::recv(fd.get(), sink, sizeof sink, 0) > 0) {
    }
}

// The plain loop the receiver is measured against.
double baselineLoop(std::uint64_t bytes, std::size_t bufferSize, const std::string& dir)
{
    std::uint16_t port = 0;
    UniqueFd listener = bench::listenOnLoopback(port, 5);

    return bench::bestOf(1, [&] {
        std::thread sender([&] { sendConnection(port, bytes); });
        UniqueFd connection(::accept(listener.get(), nullptr, nullptr));
        UniqueFd file(::open((dir + "/baseline").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        std::vector<char> buffer(bufferSize);
        for (;;) {
            ssize_t n = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            if (::write(file.get(), buffer.data(), static_cast<std::size_t>(n)) != n)
                throw std::runtime_error("write failed");
        }
        ::shutdown(connection.get(), SHUT_RDWR);
        connection.reset();
        sender.join();
    });
}

double throughReceiver(std::uint64_t bytes, std::size_t bufferSize, const std::string& dir,
                       std::optional<std::uint64_t> reserveMiB = 0)
{
    ReceiverHooks hooks;
    hooks.saveFolder = [dir] { return dir; };
    ReceiverOptions options;
    options.bufferSize = bufferSize;
    options.reserveMiB = reserveMiB;
    Receiver receiver(std::move(hooks), options);
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.start();
    const std::uint16_t port = server.serverPort();

    return bench::bestOf(1, [&] {
        UniqueFd name = bench::connectTo(port);
        ::send(name.get(), "received\r\n", 10, MSG_NOSIGNAL);
        ::shutdown(name.get(), SHUT_WR);
        char sink[16];
        while (::recv(name.get(), sink, sizeof sink, 0) > 0) {
        }
        sendConnection(port, bytes);
    });
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t bytes = bench::sizeArgument(argc, argv, 1ull << 30);
    const std::string dir = bench::makeTempDir();
    std::printf("receive throughput, %llu bytes over loopback, best of 3\n",
                static_cast<unsigned long long>(bytes));

    for (std::size_t bufferSize : {std::size_t{1000}, std::size_t{64 * 1024}}) {
        // Alternating runs, so a busy moment of the machine does not favour one side.
        double baseline = 1e300;
        double receiver = 1e300;
        for (int run = 0; run < 3; ++run) {
            baseline = std::min(baseline, baselineLoop(bytes, bufferSize, dir));
            receiver = std::min(receiver, throughReceiver(bytes, bufferSize, dir));
        }
        const std::string label = std::to_string(bufferSize) + "-byte buffer";
        bench::printRatio("plain recv+write loop, " + label, baseline, baseline,
                          static_cast<double>(bytes));
        bench::printRatio(
            std::string(bufferSize == 1000 ? "window receiver, " : "vantrope-cli receiver, ") +
                label,
            receiver, baseline, static_cast<double>(bytes));
    }

    // The reserve measures the free space once per 64 MiB at most; no reserve measures nothing.
    double without = 1e300;
    double with = 1e300;
    // More runs than above: the two differ by a branch per block, far less than the noise of a
    // shared machine, and the best of many is what tells.
    for (int run = 0; run < 15; ++run) {
        without = std::min(without, throughReceiver(bytes, 64 * 1024, dir, 0));
        with = std::min(with, throughReceiver(bytes, 64 * 1024, dir, 512));
    }
    bench::printRatio("zero-copy receiver, no disk reserve", without, without,
                      static_cast<double>(bytes));
    bench::printRatio("zero-copy receiver, disk reserve of 512 MiB", with, without,
                      static_cast<double>(bytes));
    fs::remove_all(dir);
    return 0;
}
