/*
 * Runs the client and server ends of TlsConnection against each other over a loopback TCP pair
 * inside one process. Each handshake needs the other side's answers, so one end works in a
 * std::async thread while the test thread runs the other, and the future brings back the
 * connection or the kind of error. The client side uses alice's identity and the server side
 * bob's. Expected failures are compared as TlsError kinds through failureOf. Two tests put plain
 * OpenSSL on one side to offer a handshake that must be refused.
 */
#include "platform/TlsConnection.h"

#include "platform/Fingerprint.h"
#include "platform/OpenSslPointers.h"
#include "platform/Sha256.h"
#include "platform/TlsClientHello.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vantrope {
namespace {

using namespace std::chrono_literals;
using Kind = TlsError::Kind;

// Generated on first use and kept until the process ends, so its fingerprint is the same in all
// tests. Initialisation of a local static is thread-safe, which matters because the async sides
// call these functions too.
const TlsIdentity& alice()
{
    static const TlsIdentity identity = TlsIdentity::generate();
    return identity;
}

// A second identity with its own fingerprint, so a connection that reported its own certificate as
// the peer's would be noticed.
const TlsIdentity& bob()
{
    static const TlsIdentity identity = TlsIdentity::generate();
    return identity;
}

// Two ends of one loopback TCP connection.
struct TcpPair
{
    UniqueFd client;
    UniqueFd server;
};

TcpPair tcpPair()
{
    // The listener is needed only until accept returns; an accepted socket does not depend on it.
    // The connect can complete before the accept, since the kernel queues the finished connection.
    test::RawListener listener;
    TcpPair pair;
    pair.client = test::rawConnect(listener.port());
    pair.server = UniqueFd(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_TRUE(pair.client && pair.server);
    return pair;
}

// The kind of TlsError the call raised, or nullopt when it succeeded.
std::optional<Kind> failureOf(const std::function<void()>& call)
{
    // Only a TlsError becomes a kind. Any other exception passes through and fails the test, or is
    // stored in the future when this runs inside an async call.
    try {
        call();
    } catch (const TlsError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The limits are far above what a loopback handshake takes but still finite, so a handshake that
// hangs turns into a TimedOut error and does not block the run.
TlsOptions quick(bool kernelTls = true)
{
    TlsOptions options;
    options.handshakeTimeout = 20s;
    options.stallTimeout = 20s;
    options.kernelTls = kernelTls;
    return options;
}

// The server side of a pair accepting in a thread, so both handshakes run at once.
std::future<TlsConnection> acceptAsync(UniqueFd fd, const TlsPeerCheck& check,
                                       TlsOptions options = quick())
{
    // The descriptor can only be moved, so the closure owns it and is mutable in order to pass it
    // on; check and options are copied, so the caller's temporaries may go. std::launch::async is
    // essential: a deferred call would start only at get(), after the client has already waited in
    // vain for an answer.
    return std::async(std::launch::async, [fd = std::move(fd), check, options]() mutable {
        return TlsConnection::accept(std::move(fd), bob(), check, options);
    });
}

TEST(TlsConnection, PinnedPeersExchangeBytesBothWays)
{
    TcpPair pair = tcpPair();
    // The server decides through a callback that is given the client's fingerprint, whereas the
    // client compares with one fixed pin.
    auto server = acceptAsync(std::move(pair.server),
                              TlsPeerCheck::acceptedBy([](const std::string& fingerprint) {
                                  return fingerprint == alice().fingerprint();
                              }));
    TlsConnection client = TlsConnection::connect(
        std::move(pair.client), alice(), TlsPeerCheck::pinned(bob().fingerprint()), quick());
    // An error in the server's handshake is thrown again here, by get().
    TlsConnection accepted = server.get();

    EXPECT_EQ(client.peerFingerprint(), bob().fingerprint());
    EXPECT_EQ(accepted.peerFingerprint(), alice().fingerprint());
    // A client with a pin sends the pinned fingerprint as the server name, so the server can tell
    // which identity was asked for. Without a pin the name is empty, as the unauthenticated test
    // shows.
    EXPECT_EQ(accepted.requestedServerName(), bob().fingerprint());
    EXPECT_EQ(pemFingerprint(client.peerCertificatePem()), bob().fingerprint());

    client.writeAll("hello", 5);
    char buffer[16] = {};
    ASSERT_EQ(accepted.read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    accepted.writeAll("back", 4);
    // Sends the TLS close after the data. Without it the client's loop would not reach the 0 that
    // stands for a clean end.
    accepted.shutdown();
    std::string got;
    for (std::size_t n; (n = client.read(buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    EXPECT_EQ(got, "back"); // then 0: a clean end
}

// A wrong pin on either side ends both handshakes, and the side that refused says so.
TEST(TlsConnection, WrongPinFailsOnBothSides)
{
    // A well-formed fingerprint that belongs to neither side, so the refusal comes from the
    // comparison and not from a malformed pin.
    const std::string stranger = TlsIdentity::generate().fingerprint();
    struct Case
    {
        const char* what;
        std::string clientPin;
        std::string serverAccepts;
        Kind client;
        Kind server;
    };
    const Case cases[] = {
        {"client pins another server", stranger, alice().fingerprint(), Kind::UnexpectedPeer,
         Kind::RefusedByPeer},
        {"server does not know the client", bob().fingerprint(), stranger, Kind::RefusedByPeer,
         Kind::UnexpectedPeer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPair pair = tcpPair();
        // Everything is captured by reference, which holds because server.get() is called before
        // the loop body ends. The two threads share the pair but each moves out a different
        // member.
        auto server = std::async(std::launch::async, [&] {
            return failureOf([&] {
                TlsConnection accepted = TlsConnection::accept(
                    std::move(pair.server), bob(), TlsPeerCheck::pinned(c.serverAccepts), quick());
                accepted.writeAll("secret", 6); // must never be reached
            });
        });
        // The connect itself fails: a refusal is never left for the first read to find.
        const auto client = failureOf([&] {
            // In TLS 1.3 the client sends its certificate last and is finished from its own point
            // of view before the server has judged it. RefusedByPeer can therefore come out of
            // connect only if connect also waits for the server's verdict.
            TlsConnection::connect(std::move(pair.client), alice(),
                                   TlsPeerCheck::pinned(c.clientPin), quick());
        });
        EXPECT_EQ(client, c.client);
        EXPECT_EQ(server.get(), c.server);
    }
}

TEST(TlsConnection, UnauthenticatedModeTellsBothFingerprints)
{
    TcpPair pair = tcpPair();
    auto server = acceptAsync(std::move(pair.server), TlsPeerCheck::unauthenticated());
    // Neither side checks who the other is, but both still present a certificate, so each can
    // report the other's fingerprint.
    TlsConnection client = TlsConnection::connect(std::move(pair.client), alice(),
                                                  TlsPeerCheck::unauthenticated(), quick());
    TlsConnection accepted = server.get();
    EXPECT_EQ(client.peerFingerprint(), bob().fingerprint());
    EXPECT_EQ(accepted.peerFingerprint(), alice().fingerprint());
    EXPECT_EQ(accepted.requestedServerName(), "");
    EXPECT_EQ(pemFingerprint(accepted.peerCertificatePem()), alice().fingerprint());
}

// A client written straight on OpenSSL, to offer what the program's own client never does.
struct RawTlsClient
{
    SslCtxPtr context{SSL_CTX_new(TLS_client_method())};
    SslPtr ssl;

    RawTlsClient(int fd, int version, const TlsIdentity* identity)
    {
        // Equal lower and upper bounds leave exactly one version to offer.
        SSL_CTX_set_min_proto_version(context.get(), version);
        SSL_CTX_set_max_proto_version(context.get(), version);
        // With a null identity no certificate is loaded, so the server's request for one is
        // answered with none.
        if (identity != nullptr) {
            SSL_CTX_use_certificate(context.get(), identity->certificate());
            SSL_CTX_use_PrivateKey(context.get(), identity->key());
        }
        ssl.reset(SSL_new(context.get()));
        // SSL_set_fd does not take over the descriptor. The caller keeps it open for as long as
        // this object is used and closes it afterwards.
        SSL_set_fd(ssl.get(), fd);
    }
    // Runs the handshake and reads once, so a TLS 1.3 server's refusal arrives.
    bool handshakeAndRead()
    {
        if (SSL_connect(ssl.get()) != 1)
            return false;
        char byte;
        return SSL_read(ssl.get(), &byte, 1) > 0;
    }
};

TEST(TlsConnection, ServerRefusesClientsWithoutCertificateOrTls13)
{
    struct Case
    {
        const char* what;
        int version;
        const TlsIdentity* identity;
        Kind server;
    };
    // The server accepts with unauthenticated() in both cases, so no fingerprint check is
    // involved: a certificate and TLS 1.3 are required even when any peer is welcome.
    const Case cases[] = {
        {"no certificate", TLS1_3_VERSION, nullptr, Kind::NoPeerCertificate},
        {"TLS 1.2", TLS1_2_VERSION, &alice(), Kind::ProtocolVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPair pair = tcpPair();
        auto server = std::async(std::launch::async, [&] {
            return failureOf([&] {
                TlsConnection::accept(std::move(pair.server), bob(),
                                      TlsPeerCheck::unauthenticated(), quick());
            });
        });
        UniqueFd clientFd = std::move(pair.client);
        RawTlsClient client(clientFd.get(), c.version, c.identity);
        // Without a certificate the client's own handshake may still look complete in TLS 1.3, so
        // the refusal is certain to show only in the read that follows.
        EXPECT_FALSE(client.handshakeAndRead());
        EXPECT_EQ(server.get(), c.server);
    }
}

TEST(TlsConnection, ClientRefusesTls12Server)
{
    TcpPair pair = tcpPair();
    auto server = std::async(std::launch::async, [fd = std::move(pair.server)] {
        SslCtxPtr context(SSL_CTX_new(TLS_server_method()));
        // The server goes no higher than TLS 1.2 although it presents the very certificate the
        // client has pinned, so the version is the only reason left to refuse.
        SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
        SSL_CTX_use_certificate(context.get(), bob().certificate());
        SSL_CTX_use_PrivateKey(context.get(), bob().key());
        SslPtr ssl(SSL_new(context.get()));
        SSL_set_fd(ssl.get(), fd.get());
        return SSL_accept(ssl.get());
    });
    const auto client = failureOf([&] {
        TlsConnection::connect(std::move(pair.client), alice(),
                               TlsPeerCheck::pinned(bob().fingerprint()), quick());
    });
    EXPECT_EQ(client, Kind::ProtocolVersion);
    // SSL_accept returns 1 only for a completed handshake; any other value will do here.
    EXPECT_NE(server.get(), 1);
}

// A peer that connects and says nothing, or takes the hello and answers nothing, is left at the
// handshake's time limit; a cancel ends the wait sooner.
TEST(TlsConnection, SilentPeerEndsTheHandshake)
{
    TlsOptions options = quick();
    options.handshakeTimeout = 300ms;
    for (bool server : {true, false}) {
        SCOPED_TRACE(server ? "silent client" : "silent server");
        // The idle end stays open in this pair until the iteration is over. If it were closed, the
        // handshake would see an end of the connection and not a silence.
        TcpPair pair = tcpPair();
        const auto failure = failureOf([&] {
            if (server) {
                TlsConnection::accept(std::move(pair.server), bob(),
                                      TlsPeerCheck::unauthenticated(), options);
            } else {
                TlsConnection::connect(std::move(pair.client), alice(),
                                       TlsPeerCheck::unauthenticated(), options);
            }
        });
        EXPECT_EQ(failure, Kind::TimedOut);
    }
    // The flag is already set before the call, and the limit is an hour, so only a check of the
    // flag can end this handshake soon.
    std::atomic<bool> cancel{true};
    options.handshakeTimeout = 1h;
    options.cancel = &cancel;
    TcpPair pair = tcpPair();
    EXPECT_EQ(failureOf([&] {
                  TlsConnection::accept(std::move(pair.server), bob(),
                                        TlsPeerCheck::unauthenticated(), options);
              }),
              Kind::Cancelled);
}

// Gives the client first and the server second. Kernel TLS is requested or declined alike on both
// sides.
std::pair<TlsConnection, TlsConnection> connectedPair(bool kernelTls)
{
    TcpPair pair = tcpPair();
    auto server =
        acceptAsync(std::move(pair.server), TlsPeerCheck::unauthenticated(), quick(kernelTls));
    TlsConnection client =
        TlsConnection::connect(std::move(pair.client), alice(),
                               TlsPeerCheck::pinned(bob().fingerprint()), quick(kernelTls));
    return {std::move(client), server.get()};
}

// Reads until the clean end, hashing what came.
std::future<std::pair<std::string, long long>> hashUntilEnd(TlsConnection& connection)
{
    // The connection is captured by reference and must outlive the future. Reading runs in its own
    // thread so the caller can send more than the sockets can buffer.
    return std::async(std::launch::async, [&connection] {
        Sha256 hash;
        long long total = 0;
        std::vector<char> buffer(1 << 16);
        // A return of 0 is the clean end. A cut-off raises an error instead, which the future
        // hands on, so a truncated stream cannot pass as a complete one.
        for (std::size_t n; (n = connection.read(buffer.data(), buffer.size())) > 0;) {
            hash.update(buffer.data(), n);
            total += static_cast<long long>(n);
        }
        return std::make_pair(hash.hexDigest(), total);
    });
}

TEST(TlsConnection, SendFileSendsExactlyTheRange)
{
    test::TempDir dir;
    // The fixed seed gives the same content on each run.
    std::mt19937 random(7);
    const std::string content = test::randomContent(random, 3 * 1024 * 1024 + 1234);
    test::writeFile(dir / "file", content);
    UniqueFd file(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    // One byte past 4096, so the range does not start on a page boundary. Of 3146962 bytes in the
    // file, 3146962 - 4097 = 3142865 are left to send.
    const off_t offset = 4097;
    const std::string range = content.substr(offset);
    for (bool kernelTls : {true, false}) {
        auto [client, server] = connectedPair(kernelTls);
        // Asking for kernel TLS does not mean the machine provides it, so the trace names what is
        // really in use. Only the other direction is asserted: when declined, it must be off.
        SCOPED_TRACE(client.kernelTlsSend() ? "kernel TLS" : "user space");
        if (!kernelTls) {
            EXPECT_FALSE(client.kernelTlsSend());
        }
        // Started before sendFile, since roughly 3 MiB would otherwise fill the buffers with
        // nobody reading.
        auto received = hashUntilEnd(server);
        // Asking past the end sends what there is and says how much.
        EXPECT_EQ(client.sendFile(file.get(), offset, static_cast<long long>(range.size()) + 99),
                  static_cast<long long>(range.size()));
        // The reader's loop ends on this close, so it has to come before received.get().
        client.shutdown();
        Sha256 expected;
        expected.update(range.data(), range.size());
        const auto [digest, total] = received.get();
        EXPECT_EQ(total, static_cast<long long>(range.size()));
        EXPECT_EQ(digest, expected.hexDigest());
        // The descriptor's own position must not move: the range is given by the offset argument
        // alone, and the second pass uses the same descriptor again.
        EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 0);
    }
}

// An end without the TLS close is a cut-off, never the end of the data.
TEST(TlsConnection, CutOffIsNotACleanEnd)
{
    auto [client, server] = connectedPair(true);
    // The raw shutdown that follows ends the TCP stream underneath TLS, so no TLS close is sent
    // after these 4 bytes.
    client.writeAll("part", 4);
    ::shutdown(client.socket(), SHUT_RDWR);
    char buffer[16];
    // Data that arrived whole before the cut is still delivered; the next read reports Closed
    // where a clean end would have returned 0.
    EXPECT_EQ(server.read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(failureOf([&] { server.read(buffer, sizeof buffer); }), Kind::Closed);
}

// The receiver peeks at the first bytes to tell TLS from the plaintext wire; the handshake
// still sees them.
TEST(TlsConnection, PeekedClientHelloStaysForTheHandshake)
{
    TcpPair pair = tcpPair();
    // The client needs its own thread: its hello must be on the way while this thread peeks, and
    // its connect cannot finish before the accept further down.
    auto client = std::async(std::launch::async, [fd = std::move(pair.client)]() mutable {
        return TlsConnection::connect(std::move(fd), alice(),
                                      TlsPeerCheck::pinned(bob().fingerprint()), quick());
    });
    unsigned char first[kTlsSniffBytes];
    // MSG_PEEK copies the bytes and leaves them queued, so accept still reads the hello from its
    // first byte. MSG_WAITALL waits for the full count, as the first segment could be shorter.
    ASSERT_EQ(::recv(pair.server.get(), first, sizeof first, MSG_PEEK | MSG_WAITALL),
              static_cast<ssize_t>(sizeof first));
    EXPECT_TRUE(looksLikeTlsClientHello(first, sizeof first));
    TlsConnection server = TlsConnection::accept(std::move(pair.server), bob(),
                                                 TlsPeerCheck::unauthenticated(), quick());
    EXPECT_EQ(client.get().peerFingerprint(), bob().fingerprint());
}

} // namespace
} // namespace vantrope
