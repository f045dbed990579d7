// One file over loopback through the TLS connection against plain TCP sendfile, alternating,
// several runs each, sender and receiver as two threads of this process. Prints per way the
// median throughput and CPU seconds per GiB (getrusage of the process: both sides), then the
// TLS way's ratios to the plain one: throughput (higher is better) and CPU per GiB (lower is
// better). The receiver reads and drops the bytes in both ways.
// Usage: tls_bench [BYTES [RUNS]]   (1 GiB, 5 runs)
#include "platform/TlsConnection.h"
#include "platform/UniqueFd.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace vantrope;
using Clock = std::chrono::steady_clock;

namespace {

// Both ways give their reads the same room, so the buffer size does not tilt the ratio.
constexpr std::size_t kReadBuffer = 256 * 1024;

struct Pair
{
    UniqueFd client;
    UniqueFd server;
};

// One thread can do both ends: the kernel completes the connect from the listen queue before
// accept is called. The listener closes on return, while the two connected sockets live on in the
// pair.
Pair loopbackPair()
{
    std::uint16_t port = 0;
    UniqueFd listener = bench::listenOnLoopback(port);
    Pair pair;
    pair.client = bench::connectTo(port);
    pair.server = UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!pair.server)
        throw std::runtime_error("accept failed");
    return pair;
}

// User and system time summed over the process's threads, finished ones included, so the receiver
// thread's share counts. Seconds and microseconds are added apart: 1 s + 2 s and 300000 us +
// 900000 us give 3 + 1.2 = 4.2.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double seconds = 0;
    double cpu = 0;
};

// The CPU readings lie just outside the two clock readings, so their own cost stays out of the
// wall time. An exception from work passes through and yields no figures.
template <typename Work> Run measure(Work work)
{
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double> took = Clock::now() - start;
    return {took.count(), cpuSeconds() - cpuBefore};
}

// The connection is made before the measuring starts. The time runs until the receiver has counted
// its last byte, so data still waiting in socket buffers is not taken as delivered.
Run plainRun(int file, long long bytes)
{
    Pair pair = loopbackPair();
    return measure([&] {
        auto receiver = std::async(std::launch::async, [&] {
            std::vector<char> buffer(kReadBuffer);
            long long total = 0;
            for (ssize_t n; (n = ::read(pair.server.get(), buffer.data(), buffer.size())) > 0;)
                total += n;
            return total;
        });
        off_t offset = 0;
        // One sendfile call may move less than asked, so the loop goes on from offset, which the
        // call advances itself. The descriptor's own position stays put, which lets every run
        // reuse the same open file.
        while (offset < bytes) {
            if (::sendfile(pair.client.get(), file, &offset,
                           static_cast<std::size_t>(bytes - offset)) <= 0)
                throw std::runtime_error("sendfile failed");
        }
        ::shutdown(pair.client.get(), SHUT_WR);
        // The shutdown has to come first: it makes the receiver's read return 0, without which
        // this get would wait forever.
        if (receiver.get() != bytes)
            throw std::runtime_error("plain: bytes lost");
    });
}

struct Identities
{
    TlsIdentity client = TlsIdentity::generate();
    TlsIdentity server = TlsIdentity::generate();
};

// kernelTls and cipher are overwritten on each call, so the caller ends up with the values of the
// last run.
Run tlsRun(const Identities& ids, int file, long long bytes, bool& kernelTls, std::string& cipher)
{
    Pair pair = loopbackPair();
    // The handshake needs both sides at work at once, so accept runs on its own thread while
    // connect runs on this one. Each side pins the fingerprint of the other's identity.
    auto accepted = std::async(std::launch::async, [&] {
        return TlsConnection::accept(std::move(pair.server), ids.server,
                                     TlsPeerCheck::pinned(ids.client.fingerprint()));
    });
    TlsConnection client = TlsConnection::connect(std::move(pair.client), ids.client,
                                                  TlsPeerCheck::pinned(ids.server.fingerprint()));
    // Waiting here keeps the handshake out of the measured time.
    TlsConnection server = accepted.get();
    kernelTls = client.kernelTlsSend();
    cipher = client.cipherName();
    return measure([&] {
        auto receiver = std::async(std::launch::async, [&] {
            std::vector<char> buffer(kReadBuffer);
            long long total = 0;
            for (std::size_t n; (n = server.read(buffer.data(), buffer.size())) > 0;)
                total += static_cast<long long>(n);
            return total;
        });
        if (client.sendFile(file, 0, bytes) != bytes)
            throw std::runtime_error("TLS: the file ended early");
        // Ends the stream so that the receiver's loop stops and its total can be collected.
        client.shutdown();
        if (receiver.get() != bytes)
            throw std::runtime_error("TLS: bytes lost");
    });
}

// Takes a copy, so the caller's list keeps its run order. An even count gives the upper of the two
// middle values: of four, the third smallest. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const auto bytes = static_cast<long long>(bench::sizeArgument(argc, argv, 1ull << 30));
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::string dir = bench::makeTempDir();
    const std::string path = dir + "/file";
    bench::writePatternFile(path, static_cast<std::uint64_t>(bytes));
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Made once for all runs, so creating the identities costs no run anything.
    const Identities ids;
    std::vector<double> plainSeconds, plainCpu, tlsSeconds, tlsCpu;
    bool kernelTls = false;
    std::string cipher;
    for (int i = 0; i < runs; ++i) {
        const Run plain = plainRun(file.get(), bytes);
        plainSeconds.push_back(plain.seconds);
        plainCpu.push_back(plain.cpu);
        const Run tls = tlsRun(ids, file.get(), bytes, kernelTls, cipher);
        tlsSeconds.push_back(tls.seconds);
        tlsCpu.push_back(tls.cpu);
    }
    std::filesystem::remove_all(dir);
    // With the default size gib is 1 and mib is 1024, so a median of 0.5 s prints as 2048 MiB/s.
    const double gib = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%lld bytes, %d runs each, medians; TLS %s, %s\n", bytes, runs, cipher.c_str(),
                kernelTls ? "kernel TLS (SSL_sendfile)"
                          : "encrypted in user space (no kernel TLS)");
    std::printf("%-28s %9.1f MiB/s %7.3f CPU s/GiB\n", "plain TCP sendfile",
                mib / median(plainSeconds), median(plainCpu) / gib);
    std::printf("%-28s %9.1f MiB/s %7.3f CPU s/GiB\n", "TLS connection", mib / median(tlsSeconds),
                median(tlsCpu) / gib);
    // Both ways move the same bytes, so the throughput ratio is the times turned over: 0.4 s plain
    // against 0.5 s TLS gives 0.80.
    std::printf("throughput ratio TLS/plain: %.2f (target >= 0.5)\n",
                median(plainSeconds) / median(tlsSeconds));
    std::printf("CPU per GiB ratio TLS/plain: %.2f (target <= 2)\n",
                median(tlsCpu) / median(plainCpu));
    return 0;
}
