// Send throughput through Sender::sendFile, against a plain read-and-send loop with the same
// block size, both into the same draining loopback listener; and the per-file time of many
// small files against our receiver, next to the fixed pause per file.
// Usage: send_bench [BYTES] (default 1 GiB)

#include "platform/AcceptedConnection.h"
#include "platform/TcpClient.h"
#include "platform/TcpServer.h"
#include "platform/UniqueFd.h"
#include "transfer/Receiver.h"
#include "transfer/Sender.h"

#include "BenchSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

// The plain loop the sender is measured against: one connection, read a block, send it.
double baselineLoop(const std::string& path, std::size_t blockSize, std::uint16_t port)
{
    return bench::bestOf(3, [&] {
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        UniqueFd connection = bench::connectTo(port);
        std::vector<char> block(blockSize);
        for (;;) {
            const ssize_t count = ::read(file.get(), block.data(), block.size());
            if (count <= 0)
                break;
            if (::send(connection.get(), block.data(), static_cast<std::size_t>(count),
                       MSG_NOSIGNAL) != count)
                throw std::runtime_error("send failed");
        }
        ::shutdown(connection.get(), SHUT_RDWR);
    });
}

double throughSender(const std::string& path, std::size_t blockSize, std::uint16_t port,
                     std::uint64_t bytes)
{
    TcpClient client;
    client.setRemoteHost("127.0.0.1");
    client.setRemotePort(std::to_string(port));
    SenderOptions options;
    options.blockSize = blockSize;
    options.pause = std::chrono::milliseconds(0);
    Sender sender(client, options);
    return bench::bestOf(3, [&] {
        if (static_cast<std::uint64_t>(sender.sendFile(path).bytes) != bytes)
            throw std::runtime_error("the sender did not send the whole file");
    });
}

// Accepts connections and reads each to its end; keeps every name connection (the first of each
// pair) open until it goes away and closes the content: a receiver that never closes the name
// connection, so the sender waits out the whole pause per file, as every sender did before it
// waited for the receiver's close.
class NeverClosingListener
{
public:
    NeverClosingListener() : fd_(bench::listenOnLoopback(port_))
    {
        thread_ = std::thread([this] {
            char buffer[65536];
            for (bool name = true;; name = !name) {
                UniqueFd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!connection)
                    return;
                while (::recv(connection.get(), buffer, sizeof buffer, 0) > 0) {
                }
                if (name)
                    kept_.push_back(std::move(connection));
            }
        });
    }
    ~NeverClosingListener()
    {
        ::shutdown(fd_.get(), SHUT_RDWR);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0; // before fd_, whose listening sets it
    UniqueFd fd_;
    std::vector<UniqueFd> kept_;
    std::thread thread_;
};

double sendSmallFiles(const std::vector<std::string>& paths, std::uint16_t port)
{
    TcpClient client;
    client.setRemoteHost("127.0.0.1");
    client.setRemotePort(std::to_string(port));
    Sender sender(client);
    return bench::bestOf(1, [&] {
        for (const std::string& path : paths)
            if (!sender.sendFile(path).contentSent)
                throw std::runtime_error("a small file did not go out whole");
    });
}

// Per-file time of small files against our receiver (the code vantrope-cli receive runs),
// next to the fixed pause that every file cost before, measured against a receiver that never
// closes the name connection.
void smallFiles(const std::string& dir, int files)
{
    const std::string saveDir = dir + "/received";
    fs::create_directory(saveDir);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back(dir + "/small" + std::to_string(i) + ".txt");
        bench::writePatternFile(paths.back(), 1024);
    }

    std::atomic<int> received{0};
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return saveDir; };
    hooks.fileReceived = [&](const ReceivedFile&) { ++received; };
    Receiver receiver(std::move(hooks));
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    const double ours = sendSmallFiles(paths, server.serverPort());

    NeverClosingListener stubborn;
    const int baselineFiles = 3;
    const double baseline = sendSmallFiles(
        std::vector<std::string>(paths.begin(), paths.begin() + baselineFiles), stubborn.port());

    const double perFile = ours / files * 1000.0;
    const double basePerFile = baseline / baselineFiles * 1000.0;
    std::printf("%d files of 1 KiB to our receiver: %.3f s, %.2f ms per file\n", files, ours,
                perFile);
    std::printf("receiver that never closes the name (the fixed pause): %.1f ms per file\n",
                basePerFile);
    std::printf("per-file ratio to the fixed pause: %.4f (goal: under 10 ms per file)\n",
                perFile / basePerFile);
    std::fflush(stdout);
    for (int i = 0; i < 500 && received < files; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (received < files)
        std::printf("warning: only %d of %d files were stored\n", received.load(), files);
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t bytes = bench::sizeArgument(argc, argv, 1ull << 30);
    const std::string dir = bench::makeTempDir();
    const std::string path = dir + "/payload";
    bench::writePatternFile(path, bytes);
    bench::DrainingListener listener;

    std::printf("send throughput, %llu bytes over loopback, best of 3\n",
                static_cast<unsigned long long>(bytes));
    for (std::size_t blockSize : {std::size_t{512}, std::size_t{64 * 1024}}) {
        const double baseline = baselineLoop(path, blockSize, listener.port());
        const double sender = throughSender(path, blockSize, listener.port(), bytes);
        const std::string label = std::to_string(blockSize) + "-byte blocks";
        bench::printRatio("plain read+send loop, " + label, baseline, baseline,
                          static_cast<double>(bytes));
        bench::printRatio("sender, " + label, sender, baseline, static_cast<double>(bytes));
    }
    fs::remove(path);

    smallFiles(dir, 100);
    fs::remove_all(dir);
    return 0;
}
