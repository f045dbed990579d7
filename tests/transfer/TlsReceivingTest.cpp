#include "platform/TlsConnection.h"
#include "platform/TlsError.h"
#include "platform/TlsIdentity.h"
#include "transfer/ReceiveService.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

using Reason = ReceiveProblem::Reason;

const std::shared_ptr<const TlsIdentity>& receiverKeys()
{
    static const auto identity = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
    return identity;
}

const TlsIdentity& receiverIdentity()
{
    return *receiverKeys();
}

const TlsIdentity& pairedIdentity()
{
    static const TlsIdentity identity = TlsIdentity::generate();
    return identity;
}

const TlsIdentity& strangerIdentity()
{
    static const TlsIdentity identity = TlsIdentity::generate();
    return identity;
}

// The paired peer, last seen at 127.0.0.2.
PairedPeer pairedPeer()
{
    return {"desk", pairedIdentity().fingerprint(), pairedIdentity().certificatePem(), "127.0.0.2"};
}

// What the receiver told, waited for by the test.
class Events
{
public:
    void problem(const ReceiveProblem& problem)
    {
        std::lock_guard lock(mutex_);
        problems_.push_back(problem);
        changed_.notify_all();
    }
    void linked(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        links_.push_back(name);
        changed_.notify_all();
    }
    void paired()
    {
        std::lock_guard lock(mutex_);
        ++pairings_;
        changed_.notify_all();
    }
    void received(const ReceivedFile& file)
    {
        std::lock_guard lock(mutex_);
        files_.push_back(file);
        changed_.notify_all();
    }
    // The first problem of this reason, waited for.
    std::optional<ReceiveProblem> waitProblem(Reason reason)
    {
        std::unique_lock lock(mutex_);
        std::optional<ReceiveProblem> found;
        changed_.wait_for(lock, 20s, [&] {
            for (const ReceiveProblem& problem : problems_)
                if (problem.reason == reason)
                    return found = problem, true;
            return false;
        });
        return found;
    }
    bool waitFiles(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return files_.size() >= count; });
    }
    std::vector<std::string> links()
    {
        std::lock_guard lock(mutex_);
        return links_;
    }
    bool waitPairings(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return pairings_ >= count; });
    }
    int pairings()
    {
        std::lock_guard lock(mutex_);
        return pairings_;
    }
    std::vector<ReceivedFile> files()
    {
        std::lock_guard lock(mutex_);
        return files_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ReceiveProblem> problems_;
    std::vector<std::string> links_;
    std::vector<ReceivedFile> files_;
    int pairings_ = 0;
};

struct ReceivingSetup
{
    bool plainFromPaired = false;
    bool requirePairing = false;
    int maxUnauthenticated = 8;
    std::chrono::milliseconds handshakeTime = 20s;
    bool takesPairing = false;
};

// A receiver with an identity and one paired peer, whose link session echoes what comes until
// the peer ends, and whose pairing session waits until the test releases it.
class Receiving
{
public:
    explicit Receiving(const ReceivingSetup& setup = {})
    {
        ReceiverHooks hooks;
        hooks.saveFolder = [this] { return dir_.str(); };
        hooks.fileReceived = [this](const ReceivedFile& file) { events.received(file); };
        hooks.problem = [this](const ReceiveProblem& problem) { events.problem(problem); };
        hooks.linkSession = [this](TlsConnection& connection, const PairedPeer& peer) {
            events.linked(peer.name);
            char buffer[256];
            while (const std::size_t count = connection.read(buffer, sizeof buffer))
                connection.writeAll(buffer, count);
            connection.shutdown();
        };
        if (setup.takesPairing) {
            hooks.pairingSession = [this](TlsConnection& connection) {
                events.paired();
                connection.writeAll("?", 1);
                std::unique_lock lock(pairingMutex_);
                pairingDone_.wait(lock, [this] { return pairingReleased_; });
            };
        }
        ReceiverOptions options;
        options.identity = receiverKeys();
        options.pairedPeers = [] {
            return std::make_shared<const std::vector<PairedPeer>>(
                std::vector<PairedPeer>{pairedPeer()});
        };
        options.plainFromPaired = setup.plainFromPaired;
        options.requirePairing = setup.requirePairing;
        options.maxUnauthenticatedTls = setup.maxUnauthenticated;
        options.tlsHandshakeTime = setup.handshakeTime;
        options.clock = [this] { return now_.load(); };
        service_ = std::make_unique<ReceiveService>(std::move(hooks), options);
        service_->listen("");
    }
    ~Receiving() { releasePairing(); }

    std::uint16_t port() const { return service_->port(); }
    Receiver& receiver() { return service_->receiver(); }
    const TempDir& dir() const { return dir_; }
    void close() { service_->close(); }
    void advance(std::chrono::seconds by) { now_ = now_.load() + by; }
    void releasePairing()
    {
        {
            std::lock_guard lock(pairingMutex_);
            pairingReleased_ = true;
        }
        pairingDone_.notify_all();
    }

    Events events;

private:
    TempDir dir_;
    std::atomic<std::chrono::steady_clock::time_point> now_{std::chrono::steady_clock::now()};
    std::mutex pairingMutex_;
    std::condition_variable pairingDone_;
    bool pairingReleased_ = false;
    std::unique_ptr<ReceiveService> service_;
};

TlsConnection connectTls(std::uint16_t port, const char* source, const TlsIdentity& identity)
{
    UniqueFd fd = rawConnect(port, source);
    return TlsConnection::connect(std::move(fd), identity,
                                  TlsPeerCheck::pinned(receiverIdentity().fingerprint()));
}

std::string echo(TlsConnection& connection, const std::string& text)
{
    connection.writeAll(text.data(), text.size());
    std::string back;
    char buffer[64];
    while (back.size() < text.size()) {
        const std::size_t count = connection.read(buffer, sizeof buffer);
        if (count == 0)
            break;
        back.append(buffer, count);
    }
    return back;
}

// Sends bytes, ends the sending side and reads to the end: whether the receiver reset it.
bool endsWithReset(UniqueFd fd, const std::string& bytes)
{
    if (!rawSendAll(fd.get(), bytes))
        return errno == ECONNRESET || errno == EPIPE;
    ::shutdown(fd.get(), SHUT_WR);
    char buffer[64];
    ssize_t count;
    while ((count = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0) {
    }
    return count < 0 && errno == ECONNRESET;
}

TEST(TlsReceiving, AClientHelloIsTakenAsTlsAndHandedToTheLinkWithItsPairedPeer)
{
    Receiving receiving;
    // The certificate decides, whatever address the peer comes from now.
    for (const char* source : {"127.0.0.2", "127.0.0.7"}) {
        SCOPED_TRACE(source);
        TlsConnection link = connectTls(receiving.port(), source, pairedIdentity());
        EXPECT_EQ(echo(link, "over the link"), "over the link");
    }
    EXPECT_EQ(receiving.events.links(), (std::vector<std::string>{"desk", "desk"}));

    // The same port still takes the plaintext wire from an unpaired peer, interleaved with a
    // link from its own address that does not take part in its name and content.
    UniqueFd name = rawConnect(receiving.port(), "127.0.0.3");
    ASSERT_TRUE(rawSendAll(name.get(), "plain.txt\r\n"));
    rawClose(name);
    UniqueFd content = rawConnect(receiving.port(), "127.0.0.3");
    ASSERT_TRUE(rawSendAll(content.get(), "plain bytes"));
    rawClose(content);
    ASSERT_TRUE(receiving.events.waitFiles(1));
    EXPECT_EQ(readFile(receiving.dir() / "plain.txt"), "plain bytes");
}

TEST(TlsReceiving, AnUnpairedCertificateIsRefusedAndNothingReachesTheHooks)
{
    Receiving receiving({.takesPairing = true});
    EXPECT_THROW(connectTls(receiving.port(), "127.0.0.4", strangerIdentity()), TlsError);
    const auto problem = receiving.events.waitProblem(Reason::NotPaired);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->peer, "127.0.0.4");
    EXPECT_EQ(problem->kind, ReceiveProblem::Kind::ConnectionRefused);
    EXPECT_TRUE(receiving.events.links().empty());
    EXPECT_EQ(receiving.events.pairings(), 0);
}

TEST(TlsReceiving, AContentThatStartsLikeATlsRecordIsStoredWholeAsTheContentOfItsName)
{
    Receiving receiving;
    const std::string bytes = std::string("\x16\x03\x01\x02\x00", 5) + "rest of the file";
    UniqueFd name = rawConnect(receiving.port(), "127.0.0.3");
    ASSERT_TRUE(rawSendAll(name.get(), "record.bin\r\n"));
    rawClose(name);
    UniqueFd content = rawConnect(receiving.port(), "127.0.0.3");
    ASSERT_TRUE(rawSendAll(content.get(), bytes));
    rawClose(content);
    ASSERT_TRUE(receiving.events.waitFiles(1));
    EXPECT_EQ(readFile(receiving.dir() / "record.bin"), bytes);
    EXPECT_TRUE(receiving.events.links().empty());
}

TEST(TlsReceiving, PlaintextIsRefusedFromAPairedPeersAddressOrEverywhereWhenPairingIsRequired)
{
    struct Case
    {
        const char* what;
        ReceivingSetup setup;
        const char* source;
        std::optional<Reason> refusal;
    };
    const std::vector<Case> cases = {
        {"paired peer's address", {}, "127.0.0.2", Reason::PlainFromPairedAddress},
        {"allowed beside a paired peer", {.plainFromPaired = true}, "127.0.0.2", std::nullopt},
        {"pairing required", {.requirePairing = true}, "127.0.0.3", Reason::PairedOnly},
        {"pairing required over the allowance",
         {.plainFromPaired = true, .requirePairing = true},
         "127.0.0.2",
         Reason::PairedOnly},
        {"unpaired address", {}, "127.0.0.3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Receiving receiving(c.setup);
        if (c.refusal) {
            EXPECT_TRUE(endsWithReset(rawConnect(receiving.port(), c.source), "a.txt\r\n"));
            const auto problem = receiving.events.waitProblem(*c.refusal);
            ASSERT_TRUE(problem);
            EXPECT_EQ(problem->peer, c.source);
            if (*c.refusal == Reason::PlainFromPairedAddress) {
                EXPECT_EQ(problem->detail, "desk");
                EXPECT_EQ(describeProblem(*problem),
                          "refused connection from 127.0.0.2: an unpaired sender uses the "
                          "address of the paired peer \"desk\"");
            }
            // The next connection from there is refused again, not taken as a content.
            EXPECT_TRUE(endsWithReset(rawConnect(receiving.port(), c.source), "content"));
            EXPECT_TRUE(receiving.events.files().empty());
            EXPECT_TRUE(entriesOf(receiving.dir().str()).empty());
        } else {
            UniqueFd name = rawConnect(receiving.port(), c.source);
            ASSERT_TRUE(rawSendAll(name.get(), "b.txt\r\n"));
            rawClose(name);
            UniqueFd content = rawConnect(receiving.port(), c.source);
            ASSERT_TRUE(rawSendAll(content.get(), "kept"));
            rawClose(content);
            ASSERT_TRUE(receiving.events.waitFiles(1));
            EXPECT_EQ(readFile(receiving.dir() / "b.txt"), "kept");
        }
    }
}

// A client that begins a ClientHello and then says nothing more.
UniqueFd silentTlsClient(std::uint16_t port, const char* source)
{
    UniqueFd fd = rawConnect(port, source);
    rawSendAll(fd.get(), std::string("\x16\x03\x01", 3));
    return fd;
}

// Whether the receiver ended the connection (a reset, an alert and a close, or a close).
bool endedByReceiver(int fd)
{
    char buffer[256];
    ssize_t count;
    while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    return count == 0 || errno == ECONNRESET;
}

// Reads until the receiver ended the connection, cleanly or not.
void readToTheEnd(TlsConnection& connection)
{
    char byte;
    try {
        while (connection.read(&byte, 1) > 0) {
        }
    } catch (const TlsError&) {
    }
}

TEST(TlsReceiving, HandshakesUnderWayAreCappedAndEachHasATimeLimit)
{
    Receiving receiving({.maxUnauthenticated = 2, .handshakeTime = 60s});
    UniqueFd first = silentTlsClient(receiving.port(), "127.0.0.4");
    UniqueFd second = silentTlsClient(receiving.port(), "127.0.0.5");
    // Past the cap a ClientHello is reset at once, long before any handshake limit.
    UniqueFd third = silentTlsClient(receiving.port(), "127.0.0.6");
    EXPECT_TRUE(endsWithReset(std::move(third), std::string("\x02", 1)));
    const auto capped = receiving.events.waitProblem(Reason::TooManyHandshakes);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->connections, 2);
    EXPECT_EQ(capped->peer, "127.0.0.6");

    // A client that gives up frees its place for a paired peer.
    rawReset(first);
    ASSERT_TRUE(receiving.events.waitProblem(Reason::TlsFailed));
    TlsConnection link = connectTls(receiving.port(), "127.0.0.2", pairedIdentity());
    EXPECT_EQ(echo(link, "in"), "in");
}

TEST(TlsReceiving, ASilentClientIsEndedAtTheHandshakeLimit)
{
    Receiving receiving({.handshakeTime = 200ms});
    UniqueFd silent = silentTlsClient(receiving.port(), "127.0.0.4");
    EXPECT_TRUE(endedByReceiver(silent.get()));
    const auto problem = receiving.events.waitProblem(Reason::TlsFailed);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->detail.find("timed out"), std::string::npos) << problem->detail;
}

TEST(TlsReceiving, PairingRequestsAreTakenOnlyWhileAllowedOneAtATimeAndOncePerGapAndAddress)
{
    Receiving receiving({.takesPairing = true});
    // Not allowed: refused, as any unpaired certificate.
    EXPECT_THROW(connectTls(receiving.port(), "127.0.0.4", strangerIdentity()), TlsError);
    ASSERT_TRUE(receiving.events.waitProblem(Reason::NotPaired));

    receiving.receiver().allowPairing(std::chrono::minutes(2));
    EXPECT_TRUE(receiving.receiver().pairingAllowed());
    {
        TlsConnection request = connectTls(receiving.port(), "127.0.0.4", strangerIdentity());
        // While it runs, a second request from elsewhere is refused.
        EXPECT_THROW(connectTls(receiving.port(), "127.0.0.5", strangerIdentity()), TlsError);
        const auto busy = receiving.events.waitProblem(Reason::PairingBusy);
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->peer, "127.0.0.5");
        EXPECT_TRUE(receiving.events.waitPairings(1));
        receiving.releasePairing();
        // Its end frees the one place.
        readToTheEnd(request);
    }
    // The same address again within the gap, on the receiver's clock: refused.
    receiving.advance(4s);
    EXPECT_THROW(connectTls(receiving.port(), "127.0.0.4", strangerIdentity()), TlsError);
    const auto soon = receiving.events.waitProblem(Reason::PairingTooSoon);
    ASSERT_TRUE(soon);
    EXPECT_EQ(soon->seconds, 5);
    receiving.advance(1s);
    {
        TlsConnection again = connectTls(receiving.port(), "127.0.0.4", strangerIdentity());
        readToTheEnd(again);
    }
    EXPECT_EQ(receiving.events.pairings(), 2);

    receiving.receiver().stopPairing();
    EXPECT_FALSE(receiving.receiver().pairingAllowed());
    receiving.advance(10s);
    EXPECT_THROW(connectTls(receiving.port(), "127.0.0.6", strangerIdentity()), TlsError);
    EXPECT_TRUE(receiving.events.links().empty());
}

TEST(TlsReceiving, ClosingTheReceiverEndsItsLinkSessions)
{
    Receiving receiving;
    TlsConnection link = connectTls(receiving.port(), "127.0.0.2", pairedIdentity());
    EXPECT_EQ(echo(link, "held"), "held");
    // The session waits on the peer; the close must not.
    receiving.close();
    char byte;
    EXPECT_THROW(
        {
            while (link.read(&byte, 1) > 0) {
            }
            throw TlsError(TlsError::Kind::Closed, "clean end");
        },
        TlsError);
}

} // namespace
