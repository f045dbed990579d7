// Send throughput through Sender::sendFile, against a plain read-and-send loop with the same
// block size, both into the same draining loopback listener; and the per-file time of many
// small files against our receiver, next to the fixed pause per file, with the history on and off.
// Usage: send_bench [BYTES] (default 1 GiB)

#include "history/HistoryStore.h"
#include "history/TransferRecords.h"
#include "platform/AcceptedConnection.h"
#include "platform/TcpClient.h"
#include "platform/TcpServer.h"
#include "platform/UniqueFd.h"
#include "transfer/Receiver.h"
#include "transfer/Sender.h"

#include "BenchSupport.h"

#include <algorithm>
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

// One run of the files to a fresh receiver, each file recorded on both sides when there is a
// history, as vantrope-cli send and receive do.
double smallFilesRun(const std::vector<std::string>& paths, const std::string& saveDir,
                     HistoryStore* history)
{
    std::atomic<int> received{0};
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return saveDir; };
    hooks.fileReceived = [&](const ReceivedFile& file) {
        if (history)
            history->record(receivedEntry(file, std::chrono::system_clock::now()));
        ++received;
    };
    Receiver receiver(std::move(hooks));
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    const std::string port = std::to_string(server.serverPort());

    TcpClient client;
    client.setRemoteHost("127.0.0.1");
    client.setRemotePort(port);
    Sender sender(client);
    const double seconds = bench::bestOf(1, [&] {
        for (const std::string& path : paths) {
            const auto started = std::chrono::system_clock::now();
            const FileTransfer file = sender.sendFile(path);
            if (!file.contentSent)
                throw std::runtime_error("a small file did not go out whole");
            if (history)
                history->record(sentEntry({started, path, "127.0.0.1", server.serverPort()}, file,
                                          std::chrono::system_clock::now()));
        }
    });
    for (int i = 0; i < 500 && received < static_cast<int>(paths.size()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (received < static_cast<int>(paths.size()))
        std::printf("warning: only %d of %zu files were stored\n", received.load(), paths.size());
    return seconds;
}

// Per-file time of small files against our receiver (the code vantrope-cli receive runs),
// next to the fixed pause that every file cost before, measured against a receiver that never
// closes the name connection; and the same files with the history recorded on both sides
// against the same without, alternating runs so that both see the same machine.
void smallFiles(const std::string& dir, int files)
{
    const std::string saveDir = dir + "/received";
    fs::create_directory(saveDir);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back(dir + "/small" + std::to_string(i) + ".txt");
        bench::writePatternFile(paths.back(), 1024);
    }

    HistoryStore history(
        dir + "/state/history.sqlite",
        {.unusable =
             [](const std::string& reason) { std::printf("history: %s\n", reason.c_str()); },
         .written = {}});
    // The machine's other work shows as noise of tens of per cent in one run of 0.1 s.
    constexpr int kRounds = 9;
    double ours = 1e300;
    double withHistory = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, smallFilesRun(paths, saveDir, nullptr));
        withHistory = std::min(withHistory, smallFilesRun(paths, saveDir, &history));
        history.flush();
    }

    NeverClosingListener stubborn;
    const int baselineFiles = 3;
    const double baseline = sendSmallFiles(
        std::vector<std::string>(paths.begin(), paths.begin() + baselineFiles), stubborn.port());

    const double perFile = ours / files * 1000.0;
    const double basePerFile = baseline / baselineFiles * 1000.0;
    std::printf("%d files of 1 KiB to our receiver: %.3f s, %.2f ms per file (best of %d)\n", files,
                ours, perFile, kRounds);
    std::printf("receiver that never closes the name (the fixed pause): %.1f ms per file\n",
                basePerFile);
    std::printf("per-file ratio to the fixed pause: %.4f (goal: under 10 ms per file)\n",
                perFile / basePerFile);
    std::printf("%d files of 1 KiB with the history on both sides: %.3f s (best of %d)\n", files,
                withHistory, kRounds);
    std::printf("history on / history off: %.3f (goal: at most 1.10)\n", withHistory / ours);
    std::fflush(stdout);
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
