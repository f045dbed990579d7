// A real receiver behind a real server on loopback, in rounds: a burst of hostile peers from a
// few addresses and, at the same time, honest senders from machines of their own, each sending
// several files whose content must arrive byte for byte under its own name. Throughout, nothing
// may appear outside the save folder, memory, threads and descriptors stay bounded, and the
// server keeps accepting. VANTROPE_SOAK_ROUNDS sets the rounds (a short run by default),
// VANTROPE_SOAK_SEED the random seed.
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include "HostilePeer.h"
#include "LoopbackSocket.h"
#include "ProcessStatus.h"
#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrope;
using namespace vantrope::soak;
using vantrope::test::randomContent;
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

// One connection of a well-formed transfer: its bytes, the end of sending, and the receiver's
// close once it has handled them.
bool sendConnection(std::uint16_t port, const char* source, const std::string& bytes)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    UniqueFd fd = connectWithin(port, std::chrono::seconds(30), source);
    return fd && sendUntil(fd.get(), bytes, deadline) == bytes.size() &&
           finishAndAwaitClose(fd.get(), deadline);
}

std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end());
    return entries;
}

// One file of an honest sender.
struct Transfer
{
    std::string wireName;   // code page 932, as a sender announces it
    std::string storedName; // UTF-8, as it must appear in the save folder
    std::string content;
    bool sent = false;
};

// Sends its files one after the other, as a sender does: each name connection, once the
// receiver has closed it, is followed by the content connection.
void playHonestSender(std::uint16_t port, const char* source, std::vector<Transfer>& files)
{
    for (Transfer& file : files) {
        file.sent = sendConnection(port, source, file.wireName + "\r\n") &&
                    sendConnection(port, source, file.content);
        if (!file.sent)
            return;
    }
}

} // namespace

TEST(Soak, HostilePeersNeitherStopTheReceiverNorSpoilHonestTransfers)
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
    std::map<std::string, long long> received; // path: bytes
    std::atomic<std::size_t> problems = 0;
    ReceiverHooks hooks;
    hooks.saveFolder = [&save] { return save.string(); };
    hooks.fileReceived = [&](const ReceivedFile& file) {
        std::lock_guard lock(receivedMutex);
        received[file.path] = file.bytes;
    };
    std::vector<std::string> honestProblems;
    hooks.problem = [&](const ReceiveProblem& problem) {
        ++problems;
        std::lock_guard lock(receivedMutex);
        if (problem.peer != "127.0.0.1" && !problem.peer.starts_with("127.0.0.5"))
            honestProblems.push_back(describeProblem(problem));
    };
    Receiver receiver(std::move(hooks));
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    ASSERT_TRUE(server.isListening()) << server.errorString();
    const std::uint16_t port = server.serverPort();

    const char* const hostileSources[] = {"127.0.0.1", "127.0.0.50", "127.0.0.51", "127.0.0.52"};
    const char* const honestSources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    constexpr std::size_t kFilesPerSender = 3;

    const ProcessStatus atStart = readProcessStatus();
    std::size_t peakResidentKiB = atStart.residentKiB;
    std::size_t connections = 0;
    std::size_t refusedConnects = 0;
    std::size_t bytes = 0;
    std::size_t intact = 0, mixed = 0, missing = 0;
    std::size_t filesFromHostilePeers = 0;
    const Clock::time_point started = Clock::now();

    for (unsigned long round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));

        const std::size_t senderCount = 2 + random() % 2;
        std::vector<std::vector<Transfer>> planned(senderCount);
        for (std::size_t s = 0; s < senderCount; ++s) {
            for (std::size_t f = 0; f < kFilesPerSender; ++f) {
                const std::string tag =
                    std::to_string(round) + "-" + std::to_string(s) + "-" + std::to_string(f);
                // 表 ends in the byte of "\", which must stay part of its character.
                const bool kanji = f == 1;
                const std::size_t size =
                    f == 2 && round % 3 == 0
                        ? 0
                        : std::uniform_int_distribution<std::size_t>(1, 256 * 1024)(random);
                planned[s].push_back({(kanji ? "\x95\x5C-" : "honest-") + tag + ".bin",
                                      (kanji ? "表-" : "honest-") + tag + ".bin",
                                      randomContent(random, size)});
            }
        }

        const std::size_t peerCount = std::uniform_int_distribution<std::size_t>(11, 16)(random);
        std::vector<PeerOutcome> outcomes(peerCount);
        {
            std::latch ready(static_cast<std::ptrdiff_t>(peerCount + senderCount));
            std::vector<std::jthread> peers;
            for (std::size_t i = 0; i < peerCount; ++i) {
                const Hostility hostility = kHostilities[random() % std::size(kHostilities)];
                const char* source = hostileSources[random() % std::size(hostileSources)];
                const std::uint32_t peerSeed = random();
                peers.emplace_back([&, i, source, hostility, peerSeed] {
                    ready.arrive_and_wait();
                    outcomes[i] = playHostilePeer(port, source, hostility, peerSeed);
                });
            }
            for (std::size_t s = 0; s < senderCount; ++s) {
                peers.emplace_back([&, s] {
                    ready.arrive_and_wait();
                    playHonestSender(port, honestSources[s], planned[s]);
                });
            }
        }
        for (const PeerOutcome& outcome : outcomes) {
            connections += outcome.connected ? 1 : 0;
            refusedConnects += outcome.connected ? 0 : 1;
            bytes += outcome.bytesSent;
        }

        std::size_t honestReceived = 0;
        for (const std::vector<Transfer>& files : planned) {
            for (const Transfer& file : files) {
                connections += 2;
                bytes += file.wireName.size() + 2 + file.content.size();
                const fs::path path = save / file.storedName;
                if (!file.sent || !fs::exists(path)) {
                    ++missing;
                    ADD_FAILURE() << file.storedName << " is missing"
                                  << (file.sent ? "" : " (the sender failed)");
                    continue;
                }
                const bool same = readFile(path) == file.content;
                (same ? intact : mixed) += 1;
                EXPECT_TRUE(same) << file.storedName << " holds other content";
                std::lock_guard lock(receivedMutex);
                const auto reported = received.find(path.string());
                EXPECT_TRUE(reported != received.end() &&
                            reported->second == static_cast<long long>(file.content.size()));
                ++honestReceived;
            }
        }

        {
            std::lock_guard lock(receivedMutex);
            for (const std::string& problem : honestProblems)
                ADD_FAILURE() << "an honest sender's problem: " << problem;
            honestProblems.clear();
        }

        // Hostile names may create files, but only plain files directly in the save folder,
        // and never under an honest sender's name.
        EXPECT_EQ(entriesOf(root.path()), std::vector<fs::path>{save});
        for (const fs::path& entry : entriesOf(save)) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry))) << entry;
            const std::string name = entry.filename().string();
            const bool honestName = name.starts_with("honest-") || name.starts_with("表-");
            EXPECT_TRUE(!honestName || name.ends_with(".bin")) << "stray " << name;
        }

        const ProcessStatus now = readProcessStatus();
        peakResidentKiB = std::max(peakResidentKiB, now.residentKiB);
        ASSERT_LT(now.residentKiB, kResidentCeilingKiB);
        ASSERT_TRUE(server.isListening());

        // Files still being received have no name yet, so the folder can be emptied to keep
        // long runs within the disk.
        for (const fs::path& entry : entriesOf(save))
            fs::remove(entry);
        std::lock_guard lock(receivedMutex);
        filesFromHostilePeers += received.size() - std::min(received.size(), honestReceived);
        received.clear();
    }

    // Idle again: every connection's descriptor is closed, but for files of names still waiting
    // for their content, and the threads are the server's pool, the receiver's own and what
    // there was before.
    server.stop();
    const ProcessStatus atEnd = readProcessStatus();
    EXPECT_LE(atEnd.threads, atStart.threads + 4);
    EXPECT_LE(atEnd.openFds, atStart.openFds + std::size(hostileSources) + 4);

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("soak: seed %u, %lu rounds, %zu connections (%zu more not accepted within 5 s), "
                "honest files %zu intact, %zu mixed, %zu missing; %zu files stored from hostile "
                "traffic, %zu problems reported, %zu bytes sent, %.1f s, peak RSS %zu KiB "
                "(ceiling %zu KiB)\n",
                seed, rounds, connections, refusedConnects, intact, mixed, missing,
                filesFromHostilePeers, problems.load(), bytes, seconds, peakResidentKiB,
                kResidentCeilingKiB);
}
