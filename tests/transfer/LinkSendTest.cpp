#include "platform/TlsClientHello.h"
#include "platform/TlsError.h"
#include "transfer/LinkConnect.h"
#include "transfer/ReceiveService.h"
#include "transfer/SendQueue.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

std::shared_ptr<const TlsIdentity> newIdentity()
{
    // Shared, because the test, the queue's hooks and the receiver's options can hold the same
    // identity at once.
    return std::make_shared<const TlsIdentity>(TlsIdentity::generate());
}

// Where a relay stands between sender and receiver: it takes every connection, keeps what
// came, and resets a connection that opens with a ClientHello.
class ResettingRelay
{
public:
    ResettingRelay() : thread_([this] { run(); }) {}
    ~ResettingRelay()
    {
        // An idle run() notices this within about 50 ms; if take() is waiting on a silent
        // connection, the join lasts until its poll of up to 5 seconds returns.
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return listener_.port(); }
    // The bytes of all connections so far, joined in the order they were served, as a copy made
    // under the lock.
    std::string seen()
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int connections()
    {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    void run()
    {
        while (!stop_) {
            pollfd ready{listener_.fd(), POLLIN, 0};
            // The timeout is what lets the loop look at stop_ again when nobody connects.
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            UniqueFd fd(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (fd)
                take(std::move(fd));
        }
    }
    // Owns the connection, which therefore closes on return even when it is not reset.
    void take(UniqueFd fd)
    {
        std::string bytes;
        char buffer[4096];
        // Until the ClientHello shows, or the sender closes.
        for (;;) {
            pollfd ready{fd.get(), POLLIN, 0};
            // Five seconds without a byte end the reading, but what came before is still recorded
            // below.
            if (::poll(&ready, 1, 5000) <= 0)
                break;
            const ssize_t count = ::recv(fd.get(), buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (bytes.size() >= kTlsSniffBytes)
                break;
        }
        {
            // Recorded before the reset: once the sender has failed because of it, seen() and
            // connections() already include this connection.
            std::lock_guard lock(mutex_);
            seen_ += bytes;
            ++connections_;
        }
        if (looksLikeTlsClientHello(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size()))
            rawReset(fd);
    }

    RawListener listener_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::string seen_;
    int connections_ = 0;
    // Declared last, so the listener, the flag, the mutex and the counters exist before run()
    // starts using them.
    std::thread thread_;
};

struct Finished
{
    // Must stay ahead of future, whose initializer calls get_future() on it.
    std::promise<DropOutcome> outcome;
    std::future<DropOutcome> future = outcome.get_future();
};

SendQueueHooks linkHooks(std::uint16_t port, const PairedPeer& peer,
                         std::shared_ptr<const TlsIdentity> identity, Finished& finished)
{
    SendQueueHooks hooks;
    hooks.destination = [port] { return Destination{"127.0.0.1", std::to_string(port), ""}; };
    hooks.pairedPeer = [peer](const Destination& destination) {
        return pairedPeerAt(
            std::make_shared<const std::vector<PairedPeer>>(std::vector<PairedPeer>{peer}),
            destination.host);
    };
    hooks.identity = std::move(identity);
    // A promise takes one value and a second set_value would throw, so a Finished serves a single
    // drop. It is captured by reference and has to outlive the queue.
    hooks.finished = [&finished](const DropOutcome& outcome) {
        finished.outcome.set_value(outcome);
    };
    return hooks;
}

TEST(LinkSend, ADropTowardAPairedPeerGoesOverThePinnedLinkToItsSession)
{
    const auto receiverKeys = newIdentity();
    const auto senderKeys = newIdentity();
    TempDir dir;
    writeFile(dir / "notes.txt", "link bytes");

    std::promise<std::string> arrived;
    ReceiverHooks receiverHooks;
    receiverHooks.linkSession = [&](TlsConnection& connection, const PairedPeer& peer) {
        std::string bytes;
        char buffer[64];
        // Reads until the stream ends, which the sender's shutdown() brings about; without that
        // the promise would not be fulfilled.
        while (const std::size_t count = connection.read(buffer, sizeof buffer))
            bytes.append(buffer, count);
        arrived.set_value(peer.name + ": " + bytes);
    };
    ReceiverOptions options;
    options.identity = receiverKeys;
    // Each side has its own name for the other: the receiver knows the sender as laptop, the
    // sender knows the receiver as desk. The prefix on the collected bytes thus shows which peer
    // record the session was given.
    const PairedPeer sender{"laptop", senderKeys->fingerprint(), senderKeys->certificatePem(),
                            "127.0.0.1"};
    options.pairedPeers = [sender] {
        return std::make_shared<const std::vector<PairedPeer>>(std::vector<PairedPeer>{sender});
    };
    ReceiveService receiving(std::move(receiverHooks), options);
    receiving.listen("");

    Finished finished;
    const PairedPeer receiver{"desk", receiverKeys->fingerprint(), receiverKeys->certificatePem(),
                              "127.0.0.1"};
    SendQueueHooks hooks = linkHooks(receiving.port(), receiver, senderKeys, finished);
    // Writes the file's bytes bare, without link frames, because linkSession above just collects
    // what it reads.
    hooks.linkDrop = [](TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                        DropOutcome& outcome) {
        EXPECT_EQ(peer.name, "desk");
        const std::string content = readFile(drop.paths.at(0));
        link.writeAll(content.data(), content.size());
        link.shutdown();
        outcome.filesSent = 1;
    };
    SendQueue queue(std::move(hooks));
    queue.enqueue({(dir / "notes.txt").string()});
    ASSERT_EQ(finished.future.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(finished.future.get().result, DropOutcome::Result::Sent);
    std::future<std::string> got = arrived.get_future();
    // The sender's outcome does not say that the receiver has read everything, so its side is
    // waited for separately.
    ASSERT_EQ(got.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(got.get(), "laptop: link bytes");
}

TEST(LinkSend, ARelayThatResetsEveryClientHelloFailsTheDropAndNothingGoesInPlaintext)
{
    TempDir dir;
    // The word secret is in both the name and the content, so the single search at the end would
    // find either of them in the clear.
    writeFile(dir / "secret-name.txt", "secret content");
    ResettingRelay relay;
    const auto receiverKeys = newIdentity();
    const PairedPeer receiver{"desk", receiverKeys->fingerprint(), receiverKeys->certificatePem(),
                              "127.0.0.1"};
    Finished finished;
    SendQueueHooks hooks = linkHooks(relay.port(), receiver, newIdentity(), finished);
    bool linked = false;
    hooks.linkDrop = [&linked](TlsConnection&, const PairedPeer&, const LinkDrop&, DropOutcome&) {
        linked = true;
    };
    SendQueue queue(std::move(hooks));
    queue.enqueue({(dir / "secret-name.txt").string()});
    ASSERT_EQ(finished.future.wait_for(20s), std::future_status::ready);
    // Kept in a variable because get() may be called just once on a future.
    const DropOutcome outcome = finished.future.get();

    EXPECT_EQ(outcome.result, DropOutcome::Result::Failed);
    EXPECT_EQ(outcome.filesSent, 0u);
    EXPECT_FALSE(linked);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const LinkConnectError& error) {
        EXPECT_EQ(error.kind(), LinkConnectError::Kind::Tls);
        // The message has to name the peer, so that the user can tell which link failed.
        EXPECT_NE(std::string(error.what()).find("desk"), std::string::npos) << error.what();
    } catch (...) {
        ADD_FAILURE() << "not a link failure";
    }
    // One connection, a ClientHello, and never a second try in the clear.
    EXPECT_EQ(relay.connections(), 1);
    const std::string seen = relay.seen();
    // Shows that the relay did receive the start of a TLS handshake; without this, the search for
    // plaintext below would also pass on an empty string.
    EXPECT_TRUE(
        looksLikeTlsClientHello(reinterpret_cast<const unsigned char*>(seen.data()), seen.size()));
    EXPECT_EQ(seen.find("secret"), std::string::npos);
}

TEST(LinkSend, WithoutALinkSenderADropTowardAPairedPeerFailsRatherThanGoInPlaintext)
{
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    ResettingRelay relay;
    const auto keys = newIdentity();
    Finished finished;
    // linkHooks leaves linkDrop unset and this test does not add it, so the queue knows a paired
    // peer but has nothing to send over the link with.
    SendQueue queue(linkHooks(relay.port(),
                              {"desk", keys->fingerprint(), keys->certificatePem(), "127.0.0.1"},
                              keys, finished));
    queue.enqueue({(dir / "a.txt").string()});
    ASSERT_EQ(finished.future.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(finished.future.get().result, DropOutcome::Result::Failed);
    // The drop has to fail before any connection is made, so here the relay counts none, where the
    // test above expects one.
    EXPECT_EQ(relay.connections(), 0);
}

} // namespace
