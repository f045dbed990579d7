// Many small files through one link session over a socket pair (no TLS yet), against
// `tar -c | tar -x` of the same folder through a pipe in the same run: milliseconds per file,
// and the ratio. The sessions run with their full receiving rules, the hash of every file and
// its RESULT; no history.
// Usage: link_bench [FILES] (default 10,000 files of 4 KiB)

#include "transfer/LinkReceiverSession.h"
#include "transfer/LinkSenderSession.h"

#include "BenchSupport.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 4096;

std::string makeFolder(const std::string& base, std::uint64_t files)
{
    const std::string folder = base + "/files";
    fs::create_directories(folder);
    for (std::uint64_t i = 0; i < files; ++i)
        bench::writePatternFile(folder + "/f" + std::to_string(i) + ".bin", kFileBytes);
    return folder;
}

void sendOverLink(const std::string& folder, const std::string& save, std::uint64_t files)
{
    fs::remove_all(save);
    fs::create_directories(save);
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return save; };
    NameLedger ledger({});
    DiskReserve reserve(0);
    LinkPartRecords parts;
    const LinkReceiving receiving{hooks, ledger, reserve, parts, Collision::Replace, {}};
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("no socket pair");
    SocketChannel sending{UniqueFd(ends[0])}, receivingEnd{UniqueFd(ends[1])};
    std::thread receiver([&] {
        LinkReceiverSession(receivingEnd,
                            {"bench", "bench", PeerAddress::fromIpv4(htonl(0x7F000001))}, receiving)
            .run();
        receivingEnd.endOutput();
    });
    LinkSenderSession sender(sending);
    sender.send({folder});
    sending.endOutput();
    receiver.join();
    std::uint64_t stored = 0;
    for (const LinkSendOutcome& outcome : sender.outcomes())
        stored += outcome.status == LinkSendOutcome::Status::Stored;
    if (stored != files)
        throw std::runtime_error("not every file was stored");
}

void tarThroughPipe(const std::string& folder, const std::string& save)
{
    fs::remove_all(save);
    fs::create_directories(save);
    const std::string command =
        "tar -C '" + folder + "/..' -cf - files | tar -C '" + save + "' -xf -";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("tar failed");
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t files = bench::sizeArgument(argc, argv, 10000);
    const std::string base = bench::makeTempDir();
    const std::string folder = makeFolder(base, files);
    const std::string save = base + "/save";

    const double tar = bench::bestOf(3, [&] { tarThroughPipe(folder, save); });
    const double link = bench::bestOf(3, [&] { sendOverLink(folder, save, files); });
    const double perFile = 1000.0 / static_cast<double>(files);
    std::printf("%llu files of %zu bytes\n", static_cast<unsigned long long>(files), kFileBytes);
    std::printf("tar -c | tar -x through a pipe  %8.4f ms per file\n", tar * perFile);
    std::printf("one link session                %8.4f ms per file   ratio to tar %.2f\n",
                link * perFile, link / tar);
    fs::remove_all(base);
    return 0;
}
