// A real receiver behind a real server on loopback, in rounds: a burst of hostile peers at
// once, one empty connection to bring the receiver back to expecting a name, then well-formed
// transfers from a raw sender that must arrive byte for byte. Throughout, nothing may appear
// outside the save folder, memory, threads and descriptors stay bounded, and the server keeps
// accepting. VANTROPE_SOAK_ROUNDS sets the rounds (a short run by default), VANTROPE_SOAK_SEED
// the random seed.
#include "HostilePeer.h"
#include "ListenQueue.h"
#include "LoopbackSocket.h"
#include "ProcessStatus.h"

#include "RawPeer.h"
#include "TempDir.h"

#include "platform/TTcpServer.h"
#include "transfer/Receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrope;
using namespace vantrope::soak;
using vantrope::test::readFile;
using vantrope::test::TempDir;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' shadow memory and the address sanitizer's quarantine of freed blocks.
constexpr std::size_t kResidentCeilingKiB = 1024 * 1024;
#else
constexpr std::size_t kResidentCeilingKiB = 256 * 1024;
#endif

unsigned long environmentNumber(const char* name, unsigned long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

std::string randomContent(std::mt19937& random, std::size_t size)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::string content(size, '\0');
    for (char& c : content)
        c = static_cast<char>(byte(random));
    return content;
}

// One connection of a well-formed transfer: its bytes, the end of sending, and the receiver's
// close once it has handled them.
bool sendConnection(std::uint16_t port, const std::string& bytes)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    UniqueFd fd = connectWithin(port, std::chrono::seconds(30));
    return fd && sendUntil(fd.get(), bytes, deadline) == bytes.size() &&
           finishAndAwaitClose(fd.get(), deadline);
}

std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct Transfer
{
    std::string wireName;   // code page 932, as a sender announces it
    std::string storedName; // UTF-8, as it must appear in the save folder
    std::size_t size;
};

} // namespace

TEST(Soak, HostilePeersNeitherStopTheReceiverNorSpoilWellFormedTransfers)
{
    const unsigned long rounds = environmentNumber("VANTROPE_SOAK_ROUNDS", 8);
    const auto seed = static_cast<std::uint32_t>(environmentNumber("VANTROPE_SOAK_SEED", 1));
    std::mt19937 random(seed);

    // The save folder is the only entry of a folder of its own, so anything written beside it
    // shows.
    TempDir root;
    const fs::path save = root / "save";
    fs::create_directory(save);

    std::mutex receivedMutex;
    std::vector<ReceivedFile> received;
    ReceiverHooks hooks;
    hooks.saveFolder = [&save] { return save.string(); };
    hooks.fileReceived = [&](const ReceivedFile& file) {
        std::lock_guard lock(receivedMutex);
        received.push_back(file);
    };
    Receiver receiver(std::move(hooks));
    TTcpServer server([&receiver](TCustomIpClient& client) { receiver.TcpServer1Accept(client); });
    server.SetLocalHost("127.0.0.1");
    server.SetLocalPort("");
    server.SetActive(true);
    ASSERT_TRUE(server.Listening()) << server.ListenError();
    const std::uint16_t port = server.BoundPort();

    const ProcessStatus atStart = readProcessStatus();
    std::size_t peakResidentKiB = atStart.residentKiB;
    std::size_t connections = 0;
    std::size_t refusedConnects = 0;
    std::size_t bytes = 0;
    std::size_t intact = 0;
    std::size_t filesFromHostilePeers = 0;
    std::size_t roundsWithLateConnections = 0;
    const Clock::time_point started = Clock::now();

    for (unsigned long round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));

        const std::size_t peerCount = std::uniform_int_distribution<std::size_t>(11, 16)(random);
        std::vector<PeerOutcome> outcomes(peerCount);
        {
            std::latch ready(static_cast<std::ptrdiff_t>(peerCount));
            std::vector<std::jthread> peers;
            for (std::size_t i = 0; i < peerCount; ++i) {
                const Hostility hostility = kHostilities[random() % std::size(kHostilities)];
                const std::uint32_t peerSeed = random();
                peers.emplace_back([&, i, hostility, peerSeed] {
                    ready.arrive_and_wait();
                    outcomes[i] = playHostilePeer(port, hostility, peerSeed);
                });
            }
        }
        for (const PeerOutcome& outcome : outcomes) {
            connections += outcome.connected ? 1 : 0;
            refusedConnects += outcome.connected ? 0 : 1;
            bytes += outcome.bytesSent;
        }

        // The receiver takes connections in the order the server accepted them, so once every
        // hostile connection has reached the server, the next one is served after all of them.
        if (somethingPending(port))
            ++roundsWithLateConnections;
        ASSERT_TRUE(awaitNothingPending(port, Clock::now() + std::chrono::seconds(90)))
            << "hostile connections still on their way to the server";

        // Empty content closes a file left open; an empty name is refused. Either way the
        // receiver expects a name afterwards.
        ASSERT_TRUE(sendConnection(port, "")) << "the receiver stopped serving connections";
        ++connections;
        ASSERT_FALSE(receiver.receiving());

        const Transfer planned[] = {
            {"soak-" + std::to_string(round) + ".bin", "soak-" + std::to_string(round) + ".bin",
             std::uniform_int_distribution<std::size_t>(0, 256 * 1024)(random)},
            // 表 ends in the byte of "\", which must stay part of its character.
            {"\x95\x5C-" + std::to_string(round) + ".txt", "表-" + std::to_string(round) + ".txt",
             round % 3 == 0 ? 0 : 1000 * round + 1},
        };
        for (const Transfer& transfer : planned) {
            const std::string content = randomContent(random, transfer.size);
            ASSERT_TRUE(sendConnection(port, transfer.wireName + "\r\n"));
            ASSERT_TRUE(sendConnection(port, content));
            connections += 2;
            bytes += transfer.wireName.size() + 2 + content.size();
            const std::string stored = readFile(save / transfer.storedName);
            EXPECT_TRUE(stored == content) << transfer.storedName << ": " << content.size()
                                           << " bytes sent, " << stored.size() << " stored";
            intact += stored == content ? 1 : 0;
            std::lock_guard lock(receivedMutex);
            ASSERT_FALSE(received.empty());
            EXPECT_EQ(received.back().path, (save / transfer.storedName).string());
            EXPECT_EQ(received.back().bytes, static_cast<long long>(content.size()));
        }

        // Hostile names may create files, but only plain files directly in the save folder.
        EXPECT_EQ(entriesOf(root.path()), std::vector<fs::path>{save});
        for (const fs::path& entry : entriesOf(save))
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry))) << entry;

        const ProcessStatus now = readProcessStatus();
        peakResidentKiB = std::max(peakResidentKiB, now.residentKiB);
        ASSERT_LT(now.residentKiB, kResidentCeilingKiB);
        ASSERT_TRUE(server.Listening());

        // No file is open now, so the folder can be emptied to keep long runs within the disk.
        for (const fs::path& entry : entriesOf(save))
            fs::remove(entry);
        std::lock_guard lock(receivedMutex);
        filesFromHostilePeers += received.size() - std::size(planned);
        received.clear();
    }

    // Idle again: every connection's descriptor is closed, and the threads are the server's
    // pool and what there was before.
    const ProcessStatus atEnd = readProcessStatus();
    EXPECT_LE(atEnd.openFds, atStart.openFds + 4);
    EXPECT_LE(atEnd.threads, atStart.threads + TTcpServer::kMaxHandlers + 4);

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("soak: seed %u, %lu rounds, %zu connections (%zu more not accepted within 5 s; "
                "%zu rounds with connections still queued after their peers were done), "
                "%zu transfers intact, %zu files stored from hostile traffic, %zu bytes sent, "
                "%.1f s, peak RSS %zu KiB (ceiling %zu KiB)\n",
                seed, rounds, connections, refusedConnects, roundsWithLateConnections, intact,
                filesFromHostilePeers, bytes, seconds, peakResidentKiB, kResidentCeilingKiB);
}
