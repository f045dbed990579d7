// One file over loopback between two processes, with SHA-256 of the content on one side, for
// several ways of hashing while the bytes move. Sending ways run against a plain splicing
// receiver, receiving ways against a plain sendfile sender, all alternating, several runs each.
// Prints per way the median throughput (with min-max), the median CPU seconds per GiB of each
// side (from the children's rusage), and the hashing side's CPU against the plain copy through
// a buffer. Every run checks the hashing side's digest and the stored file against the source.
// Usage: hash_path_bench [BYTES [RUNS]]   (1 GiB, 5 runs)
// The two sides are this program: hash_path_bench --send WAY PIECE PORT FILE and
// hash_path_bench --receive WAY PIECE FILE; both print the digest ("-" without one), the
// receiver first the port it listens on.
#include "platform/Sha256.h"
#include "platform/UniqueFd.h"

#include "BenchSupport.h"
#include "ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrope;
using Clock = std::chrono::steady_clock;

namespace {

using test::ChildProcess;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// Raises with the text of errno, so it has to be called before anything else can change errno.
void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void sendAll(int socket, const char* data, std::size_t count)
{
    while (count > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error that fail() can report, instead of
        // a SIGPIPE that ends the process. A call may take fewer bytes than asked, hence the loop.
        const ssize_t n = ::send(socket, data, count, MSG_NOSIGNAL);
        if (n <= 0)
            fail("send");
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

void writeAll(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n <= 0)
            fail("write");
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Exactly count bytes from a pipe or file (at offset when one is given).
void readExactly(int fd, char* data, std::size_t count, off_t offset = -1)
{
    while (count > 0) {
        // pread() leaves the file position alone. receive() relies on that, since its splices into
        // the same file append at that position.
        const ssize_t n = offset < 0 ? ::read(fd, data, count) : ::pread(fd, data, count, offset);
        if (n <= 0)
            fail("read");
        data += n;
        count -= static_cast<std::size_t>(n);
        // A short read moves the offset along with data; without an offset the descriptor keeps
        // its own place.
        if (offset >= 0)
            offset += n;
    }
}

void sendfileAll(int socket, int file, off_t offset, std::size_t count)
{
    while (count > 0) {
        // The kernel advances offset, this function's own copy, and leaves the file position as it
        // was, so only count is left to lower here.
        const ssize_t n = ::sendfile(socket, file, &offset, count);
        if (n <= 0)
            fail("sendfile");
        count -= static_cast<std::size_t>(n);
    }
}

// Moves count bytes from one pipe into the file at its position.
void spliceAll(int pipe, int file, std::size_t count)
{
    while (count > 0) {
        // The null offset for the file means its current position, which each splice moves on, so
        // successive calls append.
        const ssize_t n = ::splice(pipe, nullptr, file, nullptr, count, SPLICE_F_MOVE);
        if (n <= 0)
            fail("splice to file");
        count -= static_cast<std::size_t>(n);
    }
}

// Hashes a file by reading it back from the start, apart from the ways under test. compare() uses
// it for the expected digest and runOnce() for the stored copy.
std::string fileSha256(const std::string& path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        fail("open");
    Sha256 hash;
    std::vector<char> buffer(MiB);
    for (ssize_t n; (n = ::read(file.get(), buffer.data(), buffer.size())) > 0;)
        hash.update(buffer.data(), static_cast<std::size_t>(n));
    return hash.hexDigest();
}

// A pipe with room for 1 MiB, the most that receive() splices from the socket in one round.
struct Pipe
{
    UniqueFd read, write;
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            fail("pipe");
        // Both ends are owned before the next call can fail, so an exception there closes them.
        read.reset(ends[0]);
        write.reset(ends[1]);
        // The copy pipe in receive() is not read until a whole round has been teed into it, so it
        // needs as much room as the wire pipe; with less, tee() would block with nobody reading.
        if (::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(MiB)) < 0)
            fail("F_SETPIPE_SZ");
    }
};

// The sending ways. Only "sendfile" leaves the bytes unhashed.
std::string send(const std::string& way, std::size_t piece, int socket, int file, off_t size)
{
    Sha256 hash;
    if (way == "sendfile") {
        sendfileAll(socket, file, 0, static_cast<std::size_t>(size));
        return "-";
    }
    // One buffer serves both uses: the bytes hashed are the very bytes sent, at the price of a
    // copy in from the file and one out to the socket.
    if (way == "read") {
        std::vector<char> buffer(piece);
        for (ssize_t n; (n = ::read(file, buffer.data(), buffer.size())) > 0;) {
            hash.update(buffer.data(), static_cast<std::size_t>(n));
            sendAll(socket, buffer.data(), static_cast<std::size_t>(n));
        }
    } else if (way == "pread-sendfile") {
        // This buffer only feeds the hash. The socket gets the same range straight from the file
        // through sendfile, so the file is visited twice for each piece.
        std::vector<char> buffer(piece);
        for (off_t offset = 0; offset < size;) {
            // The last piece is shorter: with 600 KiB and pieces of 256 KiB the counts are 256,
            // 256 and 88 KiB.
            const std::size_t count = std::min<std::size_t>(piece, size - offset);
            readExactly(file, buffer.data(), count, offset);
            hash.update(buffer.data(), count);
            sendfileAll(socket, file, offset, count);
            offset += static_cast<off_t>(count);
        }
    } else if (way == "mmap-whole") {
        // One mapping covers the whole file; piece only sets how much is hashed before it is sent.
        void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file, 0);
        if (map == MAP_FAILED)
            fail("mmap");
        ::madvise(map, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
        const char* bytes = static_cast<const char*>(map);
        for (off_t offset = 0; offset < size;) {
            const std::size_t count = std::min<std::size_t>(piece, size - offset);
            hash.update(bytes + offset, count);
            sendAll(socket, bytes + offset, count);
            offset += static_cast<off_t>(count);
        }
        ::munmap(map, static_cast<std::size_t>(size));
    } else if (way == "mmap-window") {
        for (off_t offset = 0; offset < size;) {
            const std::size_t count = std::min<std::size_t>(piece, size - offset);
            // The offset of a mapping must be a multiple of the page size, so piece has to be one
            // as well; 1 MiB is. MAP_POPULATE brings the window's pages in during this call
            // instead of through a fault at each first touch.
            void* map = ::mmap(nullptr, count, PROT_READ, MAP_SHARED | MAP_POPULATE, file, offset);
            if (map == MAP_FAILED)
                fail("mmap");
            hash.update(map, count);
            sendAll(socket, static_cast<const char*>(map), count);
            ::munmap(map, count);
            offset += static_cast<off_t>(count);
        }
    } else {
        throw std::runtime_error("unknown sending way " + way);
    }
    return hash.hexDigest();
}

// The receiving ways. Only "splice" leaves the bytes unhashed.
std::string receive(const std::string& way, std::size_t piece, int socket, int file)
{
    Sha256 hash;
    if (way == "recv") {
        std::vector<char> buffer(piece);
        for (ssize_t n; (n = ::recv(socket, buffer.data(), buffer.size(), 0)) > 0;) {
            writeAll(file, buffer.data(), static_cast<std::size_t>(n));
            hash.update(buffer.data(), static_cast<std::size_t>(n));
        }
        return hash.hexDigest();
    }
    // With both flags false the way is the plain "splice", which moves the bytes to the file
    // without bringing them into this process.
    const bool tee = way == "tee";
    const bool pread = way == "splice-pread";
    if (!tee && !pread && way != "splice")
        throw std::runtime_error("unknown receiving way " + way);
    Pipe wire, copy;
    // Here piece sets only the size of the hashing reads; the splices from the socket ask for up
    // to 1 MiB whatever it is.
    std::vector<char> buffer(piece);
    // The file offset at which the current round's bytes begin.
    off_t written = 0;
    for (;;) {
        const ssize_t n = ::splice(socket, nullptr, wire.write.get(), nullptr, MiB, SPLICE_F_MOVE);
        if (n < 0)
            fail("splice from socket");
        // Zero means the sender has closed its connection, the only mark of the end, as no length
        // is sent ahead.
        if (n == 0)
            break;
        const std::size_t count = static_cast<std::size_t>(n);
        // The copy pipe shares the wire pipe's pages, so it holds what came from the socket.
        for (std::size_t teed = 0; tee && teed < count;) {
            const ssize_t t = ::tee(wire.read.get(), copy.write.get(), count - teed, 0);
            if (t <= 0)
                fail("tee");
            teed += static_cast<std::size_t>(t);
        }
        // This empties the wire pipe for the next round, and must come before the loop below,
        // where "splice-pread" reads these bytes back from the file.
        spliceAll(wire.read.get(), file, count);
        for (std::size_t done = 0; (tee || pread) && done < count;) {
            const std::size_t chunk = std::min(buffer.size(), count - done);
            // The tee way reads from its pipe, without an offset; the other reads back what was
            // just stored. If 1 MiB came in earlier rounds and 256 KiB of this one is hashed, it
            // reads at 1048576 + 262144 = 1310720.
            readExactly(tee ? copy.read.get() : file, buffer.data(), chunk,
                        tee ? -1 : written + static_cast<off_t>(done));
            hash.update(buffer.data(), chunk);
            done += chunk;
        }
        // Moved on only after the hashing loop, which still needs the start of this round.
        written += n;
    }
    return tee || pread ? hash.hexDigest() : "-";
}

int sendRole(const std::string& way, std::size_t piece, std::uint16_t port, const char* path)
{
    UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!file || ::fstat(file.get(), &info) != 0)
        fail("open source");
    // Closed when this function returns, after send() is done; that close is what ends the
    // receiver's loop.
    UniqueFd connection = bench::connectTo(port);
    std::printf("%s\n", send(way, piece, connection.get(), file.get(), info.st_size).c_str());
    return 0;
}

int receiveRole(const std::string& way, std::size_t piece, const char* path)
{
    // Prints the port before it waits, so the port is the first line of output and the digest the
    // second, the order in which runOnce() reads them.
    UniqueFd connection = bench::acceptOneAnnounced();
    // Opened for reading as well as writing because "splice-pread" hashes from the stored file.
    UniqueFd file(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!connection || !file)
        fail("accept or open target");
    std::printf("%s\n", receive(way, piece, connection.get(), file.get()).c_str());
    return 0;
}

struct Run
{
    // Wall time of the transfer, then the CPU seconds of each child process.
    double seconds, senderCpu, receiverCpu;
};

struct Way
{
    std::string name;
    // Chooses which child's digest is checked, which of the two tables lists this way and which
    // CPU time counts as its own.
    bool hashesOnSender;
    std::vector<std::string> send, receive; // WAY PIECE of each side
    std::vector<Run> runs{};
};

Run runOnce(const std::string& self, const Way& way, const std::string& source,
            const std::string& target, const std::string& expected)
{
    // The receiver starts first, because the sender needs the port it announces.
    ChildProcess receiver({self, "--receive", way.receive[0], way.receive[1], target},
                          ChildProcess::StandardError::Inherit);
    const std::string port = bench::readLine(receiver);
    // Taken once the receiver is listening, so its start-up is left out, while the sender's
    // start-up is part of the time.
    const Clock::time_point start = Clock::now();
    ChildProcess sender({self, "--send", way.send[0], way.send[1], port, source},
                        ChildProcess::StandardError::Inherit);
    const std::string sent = bench::readLine(sender);
    const double senderCpu = bench::finish(sender);
    const std::string received = bench::readLine(receiver);
    const double receiverCpu = bench::finish(receiver);
    // Measured after the receiver has exited, so the time covers storing and hashing the last
    // bytes, but not the checks below.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The side that does not hash prints "-", so only the hashing side's line can be compared.
    if ((way.hashesOnSender ? sent : received) != expected)
        throw std::runtime_error(way.name + ": the digest is not the source's");
    // The digest alone would not show a bad copy, as a way may hash bytes other than those it
    // stored.
    if (fileSha256(target) != expected)
        throw std::runtime_error(way.name + ": the stored file is not the source");
    return {seconds, senderCpu, receiverCpu};
}

struct Spread
{
    double median, lowest, highest;
    // Needs at least one value; compare() ensures this by refusing fewer than one run.
    explicit Spread(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        // With 5 values this is the third smallest; with an even count, such as 4, it is the upper
        // of the middle two.
        median = values[values.size() / 2];
        lowest = values.front();
        highest = values.back();
    }
};

void printSide(const char* title, const std::vector<Way>& ways, bool sender, double bytes)
{
    // Scales CPU seconds to one GiB, so runs of different sizes compare: 0.5 s for 512 MiB is
    // shown as 1.00.
    const double gib = bytes / (1ull << 30);
    std::printf("\n%s\n", title);
    double baseline = 0;
    for (const Way& way : ways) {
        if (way.hashesOnSender != sender)
            continue;
        std::vector<double> rates, hashing, other;
        for (const Run& r : way.runs) {
            rates.push_back(bytes / r.seconds / MiB);
            hashing.push_back((sender ? r.senderCpu : r.receiverCpu) / gib);
            other.push_back((sender ? r.receiverCpu : r.senderCpu) / gib);
        }
        const Spread rate(rates), cpu(hashing);
        // Zero means not set yet, so the first listed way of this side becomes the base and shows
        // 1.00x itself. Reordering ways in compare() changes what the ratios mean.
        if (baseline == 0)
            baseline = cpu.median;
        std::printf(
            "  %-34s %5.0f MiB/s (%4.0f-%4.0f)   CPU s/GiB %.2f (%.2f-%.2f), %.2fx the copy's"
            "   other side %.2f\n",
            way.name.c_str(), rate.median, rate.lowest, rate.highest, cpu.median, cpu.lowest,
            cpu.highest, cpu.median / baseline, Spread(other).median);
    }
}

// The folder goes even when a run fails: the source file is large and lives in memory.
struct RemovedAtEnd
{
    std::string dir;
    ~RemovedAtEnd()
    {
        // The overload with an error code reports a failed removal without throwing, since this
        // destructor may run while another exception is under way.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

int compare(int argc, char** argv)
{
    const std::uint64_t bytes = bench::sizeArgument(argc, argv, 1ull << 30);
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    if (runs < 1)
        throw std::runtime_error("usage: hash_path_bench [BYTES [RUNS]], at least one run");
    // Resolved to the real path, so both children run this same program however it was started.
    const std::string self = fs::canonical("/proc/self/exe").string();
    // Made before the source file is written, so a failure from here on still removes the folder.
    const RemovedAtEnd temporary{bench::makeTempDir()};
    const std::string& dir = temporary.dir;
    const std::string source = dir + "/source.bin";
    const std::string target = dir + "/target.bin";
    bench::writePatternFile(source, bytes);
    const std::string expected = fileSha256(source);

    // Sizes become decimal text because they travel on the children's command lines: k(64) is
    // "65536".
    const auto k = [](std::size_t kib) { return std::to_string(kib * KiB); };
    // "sendfile" ignores its piece size, but the command line has a place for one, so it is given.
    const std::vector<std::string> plainSender{"sendfile", k(1024)};
    const std::vector<std::string> plainReceiver{"splice", k(1024)};
    // The first way of each side copies through a buffer, the base of the ratios. The product
    // hashes by the first way when sending and by tee when receiving.
    std::vector<Way> ways{
        {"read 64K + hash + send", true, {"read", k(64)}, plainReceiver},
        {"pread 256K + hash, sendfile range", true, {"pread-sendfile", k(256)}, plainReceiver},
        {"pread 1M + hash, sendfile range", true, {"pread-sendfile", k(1024)}, plainReceiver},
        {"mmap file, SEQUENTIAL, 256K send", true, {"mmap-whole", k(256)}, plainReceiver},
        {"mmap 1M windows POPULATE, send", true, {"mmap-window", k(1024)}, plainReceiver},
        {"recv 64K + write + hash", false, plainSender, {"recv", k(64)}},
        {"splice + tee, read 256K + hash", false, plainSender, {"tee", k(256)}},
        {"splice, pread file 256K + hash", false, plainSender, {"splice-pread", k(256)}},
    };

    std::printf("%llu bytes over loopback, %d runs each, alternating\n",
                static_cast<unsigned long long>(bytes), runs);
    // Each round runs every way once, so a slow spell of the machine is spread over the ways
    // rather than falling on one.
    for (int run = 0; run < runs; ++run)
        for (Way& way : ways) {
            way.runs.push_back(runOnce(self, way, source, target, expected));
            // Every run writes a new file: replacing the last copy would also pay for freeing it.
            fs::remove(target);
        }

    printSide("Hashing on the sender; CPU of the sender (the receiver splices, no hash):", ways,
              true, static_cast<double>(bytes));
    printSide("Hashing on the receiver; CPU of the receiver (the sender uses sendfile, no hash):",
              ways, false, static_cast<double>(bytes));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Leaves out the program's name, so args[i] is argv[i + 1], and the last of five arguments is
    // argv[5].
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The roles are told apart by flag and exact argument count; all other command lines go to
        // compare().
        if (args.size() == 5 && args[0] == "--send")
            return sendRole(args[1], std::stoul(args[2]),
                            static_cast<std::uint16_t>(std::stoul(args[3])), argv[5]);
        if (args.size() == 4 && args[0] == "--receive")
            return receiveRole(args[1], std::stoul(args[2]), argv[4]);
        return compare(argc, argv);
    } catch (const std::exception& e) {
        // The children inherit stderr, so their message reaches the user, and their exit code 1
        // makes bench::finish() raise in the parent, which stops the comparison.
        std::fprintf(stderr, "hash_path_bench: %s\n", e.what());
        return 1;
    }
}
