// One file over loopback between two processes, for vantrope-cli send and receive, socat (with
// its default buffer and with 64 KiB) and a plain 64 KiB read/write loop, alternating, several
// runs each. Prints per way the median throughput and the CPU seconds per GiB of sender and
// receiver (from the children's rusage: steadier than wall time on a shared machine), and the
// ratios of the first way to the others (the second, vantrope-cli hashing, is only shown).
// Usage: transfer_bench [BYTES [RUNS]]   (1 GiB, 5 runs)
// The plain loop's two sides are this program: transfer_bench --plain-send PORT FILE and
// transfer_bench --plain-receive FILE (prints the port it listens on).
#include "platform/UniqueFd.h"

#include "BenchSupport.h"
#include "ChildProcess.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrope;
using Clock = std::chrono::steady_clock;

namespace {

using test::ChildProcess;

// Shared by both sides of the plain loop, and equal to the 65536 bytes given to socat with -b, so
// those two ways move data in blocks of the same size.
constexpr std::size_t kPlainBuffer = 64 * 1024;

// Runs in a child process started by plainRun. The return closes the connection, and that close is
// what ends the receive loop in plainReceive, so no length is sent ahead of the data.
int plainSend(std::uint16_t port, const char* path)
{
    UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    UniqueFd connection = bench::connectTo(port);
    std::vector<char> buffer(kPlainBuffer);
    for (ssize_t count; (count = ::read(file.get(), buffer.data(), buffer.size())) > 0;) {
        // A stream send may take fewer bytes than offered. If 65536 are read and 40000 go out, the
        // next call starts at offset 40000 with 25536 left, so no byte is skipped or sent twice.
        for (ssize_t sent = 0; sent < count;) {
            const ssize_t n = ::send(connection.get(), buffer.data() + sent,
                                     static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return 1;
            sent += n;
        }
    }
    return 0;
}

// The other child of plainRun, which reads the announced port from this process's output before it
// starts the sender. One connection is served, and its end finishes the process, so nobody has to
// signal it.
int plainReceive(const char* path)
{
    UniqueFd connection = bench::acceptOneAnnounced();
    UniqueFd file(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    std::vector<char> buffer(kPlainBuffer);
    for (ssize_t count; (count = ::recv(connection.get(), buffer.data(), buffer.size(), 0)) > 0;)
        if (::write(file.get(), buffer.data(), static_cast<std::size_t>(count)) != count)
            return 1;
    return 0;
}

// Looks the port up in the kernel's IPv4 socket table instead of trying a connection, because a
// probe would use up the single connection that the socat receiver accepts. Ports stand there in
// four upper-case hex digits after the address, so 8080 is searched as ":1F90 ", and state 0A
// means listening.
bool listening(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    for (std::string line; std::getline(table, line);)
        if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

std::uint16_t freePort()
{
    // Free again once the listener closes; socat binds it with reuseaddr.
    std::uint16_t port = 0;
    // The returned descriptor is a temporary, so the listener closes at the end of this statement
    // while port keeps the number written through the reference.
    bench::listenOnLoopback(port, 1);
    return port;
}

// The figures of one transfer. The wall time comes from timeSend's clock, the CPU seconds from
// bench::finish on each child.
struct Run
{
    double seconds;
    double senderCpu;
    double receiverCpu;
};

// One contender: how to do a transfer, and the results gathered so far, one per round. A run may
// ignore target, as the vantrope-cli ways do, since their receiver is given a directory instead.
struct Way
{
    std::string name;
    std::function<Run(const std::string& source, const std::string& target)> run;
    std::vector<Run> runs{};
};

// Expects a receiver that is already listening, so its startup stays out of the wall time while
// the sender's startup counts. With an empty awaitDone the clock stops at the sender's exit; the
// receiver is waited for afterwards, outside the measured time.
Run timeSend(ChildProcess& receiver, const std::vector<std::string>& sendArgv,
             const std::function<void()>& awaitDone)
{
    const Clock::time_point start = Clock::now();
    ChildProcess sender(sendArgv, ChildProcess::StandardError::Inherit);
    const double senderCpu = bench::finish(sender);
    awaitDone();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, senderCpu, bench::finish(receiver)};
}

Run vantropeRun(const std::string& cli, const std::string& source, const std::string& dir,
                bool hashed = false)
{
    std::vector<std::string> receive{cli, "receive", "--port", "", "--dir", dir};
    if (hashed)
        receive.push_back("--sha256");
    ChildProcess receiver(receive, ChildProcess::StandardError::Inherit);
    const std::string listeningLine = bench::readLine(receiver);
    // The port is whatever follows the last colon, so a line ending in ":40123" gives "40123".
    // Reading this line also ensures that the receiver is listening before the sender starts.
    const std::string port = listeningLine.substr(listeningLine.rfind(':') + 1);
    std::vector<std::string> send{cli, "send", "--host", "127.0.0.1", "--port", port, source};
    // The source path must stay the last argument, so the option goes in just before it.
    if (hashed)
        send.insert(send.end() - 1, "--sha256");
    // The clock runs until the receiver reports the file as stored. The signal has to come after
    // that line, and before timeSend waits for the receiver to end.
    return timeSend(receiver, send, [&] {
        if (bench::readLine(receiver).rfind("received ", 0) != 0)
            throw std::runtime_error("vantrope-cli receive did not store the file");
        receiver.signal(SIGTERM);
    });
}

Run socatRun(const std::optional<std::string>& buffer, const std::string& source,
             const std::string& target)
{
    const std::uint16_t port = freePort();
    std::vector<std::string> listen{"socat", "-u"};
    if (buffer)
        listen.insert(listen.end(), {"-b", *buffer});
    // Copied while the list holds just the program and its shared options, so both ends get the
    // same buffer setting before their addresses are added. With -u data flows from the first
    // address to the second: socket to file here, file to socket in the sender.
    std::vector<std::string> send = listen;
    listen.insert(listen.end(), {"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                                 "OPEN:" + target + ",creat,trunc"});
    send.insert(send.end(), {"OPEN:" + source, "TCP:127.0.0.1:" + std::to_string(port)});
    ChildProcess receiver(listen, ChildProcess::StandardError::Inherit);
    // The port was chosen here rather than announced by socat, so readiness is polled for; a
    // sender started too early would be refused.
    while (!listening(port))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return timeSend(receiver, send, [] {});
}

Run plainRun(const std::string& self, const std::string& source, const std::string& target)
{
    ChildProcess receiver({self, "--plain-receive", target}, ChildProcess::StandardError::Inherit);
    const std::string port = bench::readLine(receiver);
    return timeSend(receiver, {self, "--plain-send", port, source}, [] {});
}

// Sorts its own copy, so the caller's order survives. Needs at least one value; five values give
// the third smallest, and an even count gives the upper of the middle two.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The child modes come first, before their option words could be taken for a byte count.
    if (argc == 4 && std::string(argv[1]) == "--plain-send")
        return plainSend(static_cast<std::uint16_t>(std::stoi(argv[2])), argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--plain-receive")
        return plainReceive(argv[2]);

    const std::uint64_t bytes = bench::sizeArgument(argc, argv, 1ull << 30);
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    // plainRun starts this same program again for both of its sides, so the real path of the
    // running executable is needed.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string cli = VANTROPE_CLI;
    const std::string dir = bench::makeTempDir();
    const std::string source = dir + "/source.bin";
    {
        // The inner scope closes the stream, so the whole source is flushed to the file before a
        // sender opens it.
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 2654435761u >> 13);
        // The last block is cut to what remains: 2.5 MiB is written as 1, 1 and 0.5 MiB.
        for (std::uint64_t written = 0; written < bytes; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(
                                        std::min<std::uint64_t>(block.size(), bytes - written)));
    }
    // The receiver stores the file under its own name, source.bin, so it needs a directory apart
    // from the one holding the source.
    fs::create_directory(dir + "/vantrope");

    // The order matters to the ratios at the end: index 0 is compared with those from index 2 on,
    // and index 1 is left out.
    std::vector<Way> ways;
    ways.push_back({"vantrope-cli send -> receive", [&](const std::string& s, const std::string&) {
                        return vantropeRun(cli, s, dir + "/vantrope");
                    }});
    // Beside the comparisons: what hashing both ends costs.
    ways.push_back(
        {"vantrope-cli, both with --sha256", [&](const std::string& s, const std::string&) {
             return vantropeRun(cli, s, dir + "/vantrope", true);
         }});
    const bool haveSocat = ::system("command -v socat >/dev/null 2>&1") == 0;
    if (haveSocat) {
        ways.push_back({"socat, default buffer", [](const std::string& s, const std::string& t) {
                            return socatRun(std::nullopt, s, t);
                        }});
        ways.push_back({"socat -b 65536", [](const std::string& s, const std::string& t) {
                            return socatRun("65536", s, t);
                        }});
    }
    ways.push_back(
        {"plain 64 KiB read/write loop",
         [&](const std::string& s, const std::string& t) { return plainRun(self, s, t); }});

    std::printf("%llu bytes over loopback, %d runs each, alternating%s\n",
                static_cast<unsigned long long>(bytes), runs, haveSocat ? "" : " (no socat)");
    // Rounds are the outer loop, so a slow spell of the machine falls on neighbouring ways rather
    // than on all runs of one.
    for (int run = 0; run < runs; ++run)
        for (Way& way : ways) {
            way.runs.push_back(way.run(source, dir + "/target.bin"));
            // Every way writes a new file: a receiver that replaced the last run's copy would
            // also pay for freeing it.
            fs::remove(dir + "/target.bin");
            // A run leaves one of the two files, and removing a path that does not exist is no
            // error.
            fs::remove(dir + "/vantrope/source.bin");
        }

    const double gib = static_cast<double>(bytes) / (1ull << 30);
    // Fresh pages for the received file cost some runs far more than others on a virtual
    // machine, whatever the way; the lowest CPU is the least disturbed run's.
    struct Figures
    {
        // The first three are MiB/s, the rest CPU seconds per GiB.
        double throughput, slowest, fastest, sender, receiver, both, leastBoth, mostBoth;
    };
    std::vector<Figures> figures;
    for (const Way& way : ways) {
        std::vector<double> rates, senders, receivers, both;
        for (const Run& r : way.runs) {
            // Bytes per second scaled to MiB: 1 GiB in 0.5 s gives 2048. CPU time is divided by
            // the size instead, so 0.4 s for 512 MiB counts as 0.8 s per GiB.
            rates.push_back(static_cast<double>(bytes) / r.seconds / (1 << 20));
            senders.push_back(r.senderCpu / gib);
            receivers.push_back(r.receiverCpu / gib);
            // Summed within a run before the median is taken, so the printed "both" can differ
            // from the sum of the two printed medians.
            both.push_back((r.senderCpu + r.receiverCpu) / gib);
        }
        // These are iterators into rates, which stays unchanged because median works on a copy.
        const auto [slowest, fastest] = std::minmax_element(rates.begin(), rates.end());
        const auto [leastBoth, mostBoth] = std::minmax_element(both.begin(), both.end());
        figures.push_back({median(rates), *slowest, *fastest, median(senders), median(receivers),
                           median(both), *leastBoth, *mostBoth});
        const Figures& f = figures.back();
        std::printf("%-32s %7.0f MiB/s (%.0f-%.0f)   CPU s/GiB: sender %.2f, receiver %.2f, "
                    "both %.2f (%.2f-%.2f)\n",
                    way.name.c_str(), f.throughput, f.slowest, f.fastest, f.sender, f.receiver,
                    f.both, f.leastBoth, f.mostBoth);
    }
    // Above 1 in throughput means the first way is faster; below 1 in CPU means it is cheaper. For
    // example, 2000 against 1600 MiB/s prints 1.25x, and 1.2 against 1.5 CPU seconds prints 0.80x.
    // Without socat, index 2 is the plain loop.
    for (std::size_t i = 2; i < ways.size(); ++i)
        std::printf("%s against %s: throughput %.2fx, CPU per GiB %.2fx (lowest against lowest "
                    "%.2fx)\n",
                    ways[0].name.c_str(), ways[i].name.c_str(),
                    figures[0].throughput / figures[i].throughput,
                    figures[0].both / figures[i].both, figures[0].leastBoth / figures[i].leastBoth);
    fs::remove_all(dir);
    return 0;
}
