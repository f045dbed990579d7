// What the plaintext sender spends besides the bytes, each as a ratio to a baseline measured in
// the same run:
// - a port given as a number against one given as a service name (the database is read);
// - the end of vantrope-cli send after its last file's "sent" line, against the time to that line;
// - 200 senders of one machine to one receiver, each with its share of the files, against one
//   sender doing all of them.
// Usage: send_turn_bench [FILES] (default 2000)

#include "platform/HostPortRules.h"
#include "platform/TcpClient.h"
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"
#include "transfer/Sender.h"

#include "BenchSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

void portLookups()
{
    constexpr int kLookups = 10000;
    std::uint32_t sink = 0;
    const double named = bench::bestOf(3, [&] {
        for (int i = 0; i < kLookups; ++i)
            sink += resolvePort("http");
    });
    const double numeric = bench::bestOf(3, [&] {
        for (int i = 0; i < kLookups; ++i)
            sink += resolvePort("8080");
    });
    std::printf("port as a service name: %.2f us per lookup\n", named / kLookups * 1e6);
    std::printf("port as a number:       %.2f us per lookup\n", numeric / kLookups * 1e6);
    std::printf("number / service name: %.4f (%u)\n", numeric / named, sink % 2);
}

// vantrope-cli send of one small file to a listener that takes everything: the time from its
// start to its "sent" line, and from that line to its end.
void cliEnd(const std::string& dir)
{
    bench::DrainingListener listener;
    const std::string path = dir + "/one.txt";
    bench::writePatternFile(path, 4096);
    double toLine = 1e300;
    double afterLine = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        test::ChildProcess cli({VANTROPE_CLI, "send", "--no-history", "--host", "127.0.0.1",
                                "--port", std::to_string(listener.port()), path});
        if (bench::readLine(cli).rfind("sent ", 0) != 0)
            throw std::runtime_error("vantrope-cli did not send the file");
        const auto line = std::chrono::steady_clock::now();
        bench::finish(cli);
        const auto end = std::chrono::steady_clock::now();
        toLine = std::min(toLine, std::chrono::duration<double>(line - start).count());
        afterLine = std::min(afterLine, std::chrono::duration<double>(end - line).count());
    }
    std::printf("vantrope-cli send, start to its sent line: %.1f ms\n", toLine * 1000);
    std::printf("vantrope-cli send, sent line to its end:   %.1f ms\n", afterLine * 1000);
    std::printf("end / start to the sent line: %.3f (best of 5)\n", afterLine / toLine);
}

// The files in senders threads, each with its share, to one receiver.
double sendersRun(const std::vector<std::string>& paths, const std::string& saveDir, int senders)
{
    std::atomic<std::size_t> received{0};
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return saveDir; };
    hooks.fileReceived = [&](const ReceivedFile&) { ++received; };
    Receiver receiver(std::move(hooks));
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    const std::string port = std::to_string(server.serverPort());
    std::atomic<int> failed{0};
    const double seconds = bench::bestOf(1, [&] {
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s)
            threads.emplace_back([&, s] {
                TcpClient client;
                client.setRemoteHost("127.0.0.1");
                client.setRemotePort(port);
                Sender sender(client);
                for (std::size_t i = static_cast<std::size_t>(s); i < paths.size();
                     i += static_cast<std::size_t>(senders))
                    if (!sender.sendFile(paths[i]).contentSent)
                        ++failed;
            });
        for (std::thread& thread : threads)
            thread.join();
    });
    if (failed > 0)
        throw std::runtime_error("a file did not go out whole");
    return seconds;
}

void manySenders(const std::string& dir, int files)
{
    const std::string saveDir = dir + "/received";
    fs::create_directory(saveDir);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back(dir + "/small" + std::to_string(i));
        bench::writePatternFile(paths.back(), 4096);
    }
    double one = 1e300;
    double many = 1e300;
    for (int round = 0; round < 3; ++round) {
        one = std::min(one, sendersRun(paths, saveDir, 1));
        many = std::min(many, sendersRun(paths, saveDir, 200));
    }
    std::printf("%d files of 4 KiB, one sender:  %.3f s, %.3f ms per file\n", files, one,
                one / files * 1000);
    std::printf("%d files of 4 KiB, 200 senders: %.3f s, %.3f ms per file\n", files, many,
                many / files * 1000);
    std::printf("200 senders / one sender: %.3f (best of 3)\n", many / one);
}

} // namespace

int main(int argc, char** argv)
{
    const int files = static_cast<int>(bench::sizeArgument(argc, argv, 2000));
    // A turn of its own, so that nothing else on the machine takes turns with the figures.
    const std::string turn = "vantrope-bench-send:" + std::to_string(::getpid());
    ::setenv("VANTROPE_SEND_TURN", turn.c_str(), 1);
    const std::string dir = bench::makeTempDir();
    portLookups();
    cliEnd(dir);
    manySenders(dir, files);
    fs::remove_all(dir);
    return 0;
}
