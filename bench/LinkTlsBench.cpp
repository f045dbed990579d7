// The link as the program runs it: a sender's and a receiver's session over a TLS connection on
// loopback, with the history recorded on both sides, against the plaintext wire (our Sender to
// our Receiver) and tar through a loopback TCP connection (`tar -c | nc`, `nc | tar -x`), all in
// the same run. Two figures:
// - many small files: milliseconds per file, and the link's ratio to each of the others;
// - one large file stored at the receiver: throughput and CPU seconds per GiB (getrusage of this
//   process, where both sides run), the link's ratios to the plaintext wire.
// Usage: link_tls_bench [FILES [BYTES [RUNS [link]]]]   (10,000 files of 4 KiB; 1 GiB; 5 runs)
// "link" runs the link alone, without the others and their ratios: for a profiler.

#include "history/HistoryStore.h"
#include "history/TransferRecords.h"
#include "platform/Sha256.h"
#include "platform/TcpClient.h"
#include "platform/TcpServer.h"
#include "platform/TlsConnection.h"
#include "transfer/LinkReceiverSession.h"
#include "transfer/LinkSenderSession.h"
#include "transfer/Receiver.h"
#include "transfer/Sender.h"

#include "BenchSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace vantrope;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSmallFile = 4096;

// The link's channel over a TLS connection, as the front ends give it to the sessions.
class TlsChannel : public LinkChannel
{
public:
    // Takes over the connection, which lives as long as the channel.
    explicit TlsChannel(TlsConnection connection) : connection_(std::move(connection)) {}
    long read(char* buffer, std::size_t size) override
    {
        return guarded([&] { return static_cast<long>(connection_.read(buffer, size)); });
    }
    bool writeAll(const char* bytes, std::size_t size) override
    {
        // The comma yields 1 once the connection's writeAll has returned. A TlsError makes guarded
        // return -1, so the comparison turns the two cases into true and false.
        return guarded([&] { return connection_.writeAll(bytes, size), 1L; }) > 0;
    }
    bool sendFile(int fd, std::uint64_t offset, std::uint64_t length) override
    {
        // Only a send of the full length counts as success. If 4096 bytes are asked for and 4000
        // go out, the call reports failure just as it does for a TlsError.
        return guarded([&] {
                   return connection_.sendFile(fd, static_cast<off_t>(offset),
                                               static_cast<long long>(length)) ==
                                  static_cast<long long>(length)
                              ? 1L
                              : -1L;
               }) > 0;
    }
    bool sendsFilesInKernel() const override { return connection_.kernelTlsSend(); }
    // The channel keeps no errno of its own, so every failure is reported as the same I/O error.
    int error() const override { return EIO; }
    void endOutput() override
    {
        // The result is dropped: a shutdown that fails because the peer has already gone does not
        // raise from here.
        guarded([&] { return connection_.shutdown(), 1L; });
    }

private:
    // Turns a TlsError into the -1 that the channel's callers expect in place of an exception.
    // Other exception types pass through. The call must return a long, which is why the lambdas
    // above return 1L or cast.
    template <typename Call> long guarded(Call call)
    {
        try {
            return call();
        } catch (const TlsError&) {
            return -1;
        }
    }
    TlsConnection connection_;
};

// Both identities are generated when the object is made. main makes one object for the whole run,
// so generating them falls outside the measured time, while each drop's handshake falls inside it.
struct Identities
{
    TlsIdentity sender = TlsIdentity::generate();
    TlsIdentity receiver = TlsIdentity::generate();
};

// Makes a connected pair, the sender's channel first. Each side pins the other's fingerprint, so
// both must come from the same Identities. cipher receives a description for the printed heading.
std::pair<TlsChannel, TlsChannel> tlsPair(const Identities& ids, std::string& cipher)
{
    std::uint16_t port = 0;
    UniqueFd listener = bench::listenOnLoopback(port);
    // The accepting side needs its own thread because each end of a TLS handshake waits for the
    // other's messages. On one thread, accept and connect in turn would block for good. The
    // listener is already listening here, so the connect below cannot come too early.
    auto accepted = std::async(std::launch::async, [&] {
        return TlsConnection::accept(
            UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)), ids.receiver,
            TlsPeerCheck::pinned(ids.sender.fingerprint()));
    });
    TlsConnection client = TlsConnection::connect(bench::connectTo(port), ids.sender,
                                                  TlsPeerCheck::pinned(ids.receiver.fingerprint()));
    // Read before the client is moved into its channel on the next line.
    cipher = client.cipherName() + (client.kernelTlsSend() ? ", kernel TLS" : ", no kernel TLS");
    // get() waits for the accepting handshake and raises here whatever went wrong on that thread.
    return {TlsChannel(std::move(client)), TlsChannel(accepted.get())};
}

// User and system CPU seconds of this process, where both sides of every path run.
struct Cpu
{
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
};

// Counts all threads of this process, the history's writer included, but not child processes such
// as tar.
Cpu processCpu()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Covers the calling thread alone and does not advance while it is blocked. Only the difference of
// two readings taken on the same thread means anything.
double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds of the last link drop's two sides, each on its own thread.
struct Sides
{
    double sender = 0;
    double receiver = 0;
};
// Written by linkDrop and overwritten by the next drop, so callers copy it right after each one.
// The receiver's half is written on the receiver's thread, and the join in linkDrop makes it
// visible to the caller.
Sides lastSides;

// The link alone: the others are skipped.
bool linkOnly = false;

struct Run
{
    double seconds = 0;
    Cpu cpu;
};

// Runs work once and returns its wall time and the process's CPU time. The CPU readings lie
// outside the two clock readings, so taking them does not lengthen the wall time.
Run measure(const std::function<void()>& work)
{
    const Cpu before = processCpu();
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double> took = Clock::now() - start;
    const Cpu after = processCpu();
    return {took.count(), {after.user - before.user, after.system - before.system}};
}

// The medians of one path's runs.
struct Runs
{
    // One value per run in each, and the medians are taken when printing. The total is kept as
    // well because a median of sums is not the sum of medians: user 1, 2, 9 with system 9, 1, 2
    // gives totals 10, 3, 11 and a median of 10, not 2 + 2.
    std::vector<double> seconds, user, system, total;
    void add(const Run& run)
    {
        seconds.push_back(run.seconds);
        user.push_back(run.cpu.user);
        system.push_back(run.cpu.system);
        total.push_back(run.cpu.total());
    }
};

// Called before each measured path, so that deleting the previous run's files is not timed and
// every path stores into an empty folder.
void freshFolder(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

HistoryEntry sentRow(const LinkSendOutcome& outcome, const std::string& saveFolder)
{
    HistoryEntry row;
    // Both times are the moment the outcome is handled, and both byte counts below are the
    // outcome's size, so the row says nothing of how long the file took.
    row.startedAt = row.endedAt = std::chrono::system_clock::now();
    row.direction = HistoryEntry::Direction::Sent;
    row.peerAddress = "127.0.0.1";
    row.name = outcome.name;
    row.storedPath = saveFolder + "/" + outcome.storedAs;
    row.bytesExpected = static_cast<std::int64_t>(outcome.bytes);
    row.bytesMoved = static_cast<std::int64_t>(outcome.bytes);
    row.sha256 = outcome.sha256;
    return row;
}

// One drop of paths over a fresh TLS link into save; both sides record each file. Returns how
// many were stored.
std::size_t linkDrop(const Identities& ids, const std::vector<std::string>& paths,
                     const std::string& save, HistoryStore& history, std::string& cipher)
{
    auto [sending, receivingEnd] = tlsPair(ids, cipher);
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return save; };
    hooks.fileReceived = [&](const ReceivedFile& file) {
        history.record(receivedEntry(file, std::chrono::system_clock::now()));
    };
    NameLedger ledger({});
    DiskReserve reserve; // the default reserve, as the program keeps it
    LinkPartRecords parts;
    const LinkReceiving receiving{hooks, ledger, reserve, parts, Collision::Replace, {}};
    // The thread uses this function's locals by reference, so it has to be joined before they go
    // out of scope. It takes its own clock readings because the thread clock can only be read from
    // inside.
    std::thread receiver([&] {
        const double started = threadCpuSeconds();
        LinkReceiverSession(receivingEnd,
                            {"bench", "bench", PeerAddress::fromIpv4(htonl(0x7F000001))}, receiving)
            .run();
        receivingEnd.endOutput();
        lastSides.receiver = threadCpuSeconds() - started;
    });
    const double started = threadCpuSeconds();
    std::size_t stored = 0;
    LinkSenderSession sender(sending, [&](const LinkSendOutcome& outcome) {
        // Recorded whatever the status, while only stored files are counted; the callers compare
        // that count with the number they sent.
        history.record(sentRow(outcome, save));
        stored += outcome.status == LinkSendOutcome::Status::Stored;
    });
    sender.send(paths);
    lastSides.sender = threadCpuSeconds() - started;
    // Waiting here puts the receiver's remaining work inside the caller's measured time, and only
    // after it may lastSides.receiver be read.
    receiver.join();
    return stored;
}

// The plaintext wire: each file through our Sender to our Receiver, both sides recording it;
// sha256: both sides hash the content, as vantrope-cli's --sha256 has them do and as the link
// always does.
std::size_t plainSend(const std::vector<std::string>& paths, const std::string& save,
                      HistoryStore& history, bool sha256 = false)
{
    if (linkOnly)
        return paths.size();
    // The counter and the promise are declared before the receiver and the server, so they outlive
    // both, whose hook uses them.
    std::atomic<std::size_t> received{0};
    std::promise<void> allIn;
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return save; };
    hooks.fileReceived = [&](const ReceivedFile& file) {
        history.record(receivedEntry(file, std::chrono::system_clock::now()));
        // The atomic increment gives each call its own number, so exactly one of them reaches the
        // total and the promise is set once. The row is recorded first, so by then every file has
        // been handed to the history. With no paths the total is never reached and the wait below
        // ends in the error.
        if (++received == paths.size())
            allIn.set_value();
    };
    ReceiverOptions receiverOptions; // as vantrope-cli receive runs it
    receiverOptions.bufferSize = 64 * 1024;
    receiverOptions.sha256 = sha256;
    Receiver receiver(std::move(hooks), receiverOptions);
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    TcpClient client;
    client.setRemoteHost("127.0.0.1");
    // The port is asked for after start(), when the server is listening.
    client.setRemotePort(std::to_string(server.serverPort()));
    SenderOptions options; // as vantrope-cli send runs it
    options.sha256 = sha256;
    Sender sender(client, options);
    for (const std::string& path : paths) {
        const auto started = std::chrono::system_clock::now();
        const FileTransfer file = sender.sendFile(path);
        history.record(sentEntry({started, path, "127.0.0.1", server.serverPort()}, file,
                                 std::chrono::system_clock::now()));
    }
    // sendFile returning does not show that the receiver has finished with the file, so the
    // measured time runs until the last one is reported. The limit turns a lost file into an error
    // instead of a hang.
    if (allIn.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        throw std::runtime_error("the plaintext receiver did not store every file");
    return received;
}

// Copies from one descriptor to another until the first ends, as nc does.
void copyStream(int from, int to)
{
    std::vector<char> buffer(128 * 1024);
    for (ssize_t count; (count = ::read(from, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t done = 0; done < count;) {
            // A pipe or socket may take less than it is given: if 131,072 bytes were read and
            // 50,000 written, the next round writes the remaining 81,072 from offset 50,000.
            const ssize_t wrote = ::write(to, buffer.data() + done, count - done);
            if (wrote <= 0)
                throw std::runtime_error("copy failed");
            done += wrote;
        }
    }
}

// `tar -c | nc` into `nc -l | tar -x` over loopback.
void tarOverTcp(const std::string& parent, const std::string& folder, const std::string& save)
{
    if (linkOnly)
        return;
    std::uint16_t port = 0;
    UniqueFd listener = bench::listenOnLoopback(port);
    // The unpacking side runs on its own thread, because the two copies must go on together: the
    // sending one blocks once the socket's buffers are full and nobody reads.
    auto unpacking = std::async(std::launch::async, [&] {
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        FILE* tar = ::popen(("tar -C '" + save + "' -xf -").c_str(), "w");
        copyStream(connection.get(), ::fileno(tar));
        // Closes the pipe, which gives tar its end of input, then waits for it and returns its
        // exit status.
        return ::pclose(tar);
    });
    {
        // The connection must close at the end of this block. Its closing is the end of stream
        // that stops the copy on the other thread; were it still open, unpacking.get() below would
        // wait for good.
        UniqueFd connection = bench::connectTo(port);
        FILE* tar = ::popen(("tar -C '" + parent + "' -cf - '" + folder + "'").c_str(), "r");
        copyStream(::fileno(tar), connection.get());
        if (::pclose(tar) != 0)
            throw std::runtime_error("tar -c failed");
    }
    if (unpacking.get() != 0)
        throw std::runtime_error("tar -x failed");
}

// Takes a copy, so the caller's values keep the order of the runs. Needs at least one value. Of an
// even number it takes the upper of the two middle ones: for 4 values, index 2, the third
// smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every run measures the three paths one after another, so a slow spell of the machine tends to
// touch all of them and not just one. The history lies outside the save folder and carries on
// growing through all runs.
void smallFiles(const Identities& ids, const std::string& base, std::uint64_t files, int runs)
{
    const std::string folder = base + "/files";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::uint64_t i = 0; i < files; ++i) {
        paths.push_back(folder + "/f" + std::to_string(i) + ".bin");
        bench::writePatternFile(paths.back(), kSmallFile);
    }
    HistoryStore history(base + "/state/history.sqlite");
    const std::string save = base + "/save";
    std::vector<double> tar;
    Runs plain, link;
    std::vector<double> senderCpu, receiverCpu;
    std::string cipher;
    for (int run = 0; run < runs; ++run) {
        freshFolder(save);
        // Only the wall time is kept: tar runs in child processes, whose CPU time processCpu does
        // not count.
        tar.push_back(measure([&] { tarOverTcp(base, "files", save); }).seconds);
        freshFolder(save);
        plain.add(measure([&] { plainSend(paths, save, history); }));
        freshFolder(save);
        link.add(measure([&] {
            // The link gets the folder as a single path and finds the files itself, while the
            // plaintext wire is given each file by name.
            if (linkDrop(ids, {folder}, save, history, cipher) != files)
                throw std::runtime_error("not every file was stored over the link");
        }));
        senderCpu.push_back(lastSides.sender);
        receiverCpu.push_back(lastSides.receiver);
        // Outside the measured calls, so the time of this flush is not charged to a path.
        history.flush();
    }
    // Seconds per run to milliseconds per file: with 10,000 files the factor is 0.1, so a run of
    // 0.5 s prints as 0.05 ms.
    const double perFile = 1000.0 / static_cast<double>(files);
    std::printf("%llu files of %zu bytes, history on, medians of %d runs; TLS %s\n",
                static_cast<unsigned long long>(files), kSmallFile, runs, cipher.c_str());
    std::printf("tar -c | tcp | tar -x          %8.4f ms per file\n", median(tar) * perFile);
    std::printf("plaintext wire (Sender)        %8.4f ms per file, CPU %.4f ms per file\n",
                median(plain.seconds) * perFile, median(plain.total) * perFile);
    std::printf("link over TLS                  %8.4f ms per file (target <= 0.05), CPU %.4f ms "
                "per file\n",
                median(link.seconds) * perFile, median(link.total) * perFile);
    std::printf("  of which the link's sender %.4f, its receiver %.4f CPU ms per file (thread "
                "clocks; the rest is the history's writer)\n",
                median(senderCpu) * perFile, median(receiverCpu) * perFile);
    std::printf("link/tar %.2f   link/plaintext wire %.3f\n", median(link.seconds) / median(tar),
                median(link.seconds) / median(plain.seconds));
    std::fflush(stdout);
    fs::remove_all(folder);
    fs::remove_all(save);
}

// CPU seconds (this thread) to hash the file once as the link's sides do, in pieces of a DATA
// frame: what SHA-256 alone costs each side.
double hashAlone(const std::string& path)
{
    const double started = threadCpuSeconds();
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<char> piece(kMaxDataPayload);
    Sha256 hash;
    for (ssize_t count; (count = ::read(file.get(), piece.data(), piece.size())) > 0;)
        hash.update(piece.data(), static_cast<std::size_t>(count));
    // The digest is not needed, but finishing the hash is part of its cost.
    hash.hexDigest();
    return threadCpuSeconds() - started;
}

// gib is the size of the file of one run, so dividing by it gives costs per GiB: 0.4 CPU seconds
// for 512 MiB, where gib is 0.5, prints as 0.8 s/GiB.
void printPath(const char* name, const Runs& runs, double gib)
{
    std::printf("%-26s %8.1f MiB/s  CPU user %.3f + sys %.3f = %.3f s/GiB\n", name,
                gib * 1024.0 / median(runs.seconds), median(runs.user) / gib,
                median(runs.system) / gib, median(runs.total) / gib);
}

// Sends the same file by three paths in every run, then hashes it once alone. The hashing figure
// is later taken off the link's CPU time to show what the link costs apart from SHA-256.
void largeFile(const Identities& ids, const std::string& base, std::uint64_t bytes, int runs)
{
    const std::string path = base + "/large.bin";
    bench::writePatternFile(path, bytes);
    HistoryStore history(base + "/state/large.sqlite");
    const std::string save = base + "/save";
    Runs plain, hashed, link;
    std::vector<double> senderCpu, receiverCpu, hashCpu;
    std::string cipher;
    for (int run = 0; run < runs; ++run) {
        freshFolder(save);
        plain.add(measure([&] { plainSend({path}, save, history); }));
        freshFolder(save);
        hashed.add(measure([&] { plainSend({path}, save, history, true); }));
        freshFolder(save);
        link.add(measure([&] {
            if (linkDrop(ids, {path}, save, history, cipher) != 1)
                throw std::runtime_error("the large file was not stored over the link");
        }));
        senderCpu.push_back(lastSides.sender);
        receiverCpu.push_back(lastSides.receiver);
        hashCpu.push_back(hashAlone(path));
    }
    const double gib = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    std::printf("one file of %llu bytes stored at the receiver, medians of %d runs; TLS %s\n",
                static_cast<unsigned long long>(bytes), runs, cipher.c_str());
    std::printf("(CPU: user and system time of this process, where both sides run)\n");
    printPath("plaintext wire (Sender)", plain, gib);
    printPath("plaintext wire, --sha256", hashed, gib);
    printPath("link over TLS", link, gib);
    std::printf("  of which the link's sender %.3f, its receiver %.3f CPU s/GiB (thread clocks)\n",
                median(senderCpu) / gib, median(receiverCpu) / gib);
    // Doubled because the sender and the receiver each hash the whole content.
    const double twoHashes = 2 * median(hashCpu);
    std::printf("SHA-256 of the file alone, once per side: %.3f CPU s/GiB for both sides\n",
                twoHashes / gib);
    // The plaintext time stands on top because throughput is the inverse of time for equal bytes:
    // 1.0 s against 1.25 s for the link gives 0.80.
    std::printf("throughput ratio link/plaintext: %.2f (target >= 0.5); to --sha256: %.2f\n",
                median(plain.seconds) / median(link.seconds),
                median(hashed.seconds) / median(link.seconds));
    // Here the link stands on top, so lower is better. With 3.0 s for the link, 1.0 s for
    // plaintext and 0.5 s per hash, the ratios are 3.00 and, without the two hashes, 2.00.
    std::printf("CPU per GiB ratio link/plaintext: %.2f (target <= 2); to --sha256: %.2f; "
                "without its two hashes, link/plaintext: %.2f\n",
                median(link.total) / median(plain.total), median(link.total) / median(hashed.total),
                (median(link.total) - twoHashes) / median(plain.total));
    fs::remove_all(save);
    fs::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t files = bench::sizeArgument(argc, argv, 10000);
    const std::uint64_t bytes = argc > 2 ? std::stoull(argv[2]) : 1ull << 30;
    // Must be at least 1, since the medians need a value.
    const int runs = argc > 3 ? std::stoi(argv[3]) : 5;
    // Set before either measurement starts, as plainSend and tarOverTcp read it on every call.
    linkOnly = argc > 4 && std::string(argv[4]) == "link";
    const std::string base = bench::makeTempDir();
    const Identities ids;
    smallFiles(ids, base, files, runs);
    largeFile(ids, base, bytes, runs);
    fs::remove_all(base);
    return 0;
}
