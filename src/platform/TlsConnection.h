#pragma once

#include "platform/TlsError.h"
#include "platform/TlsIdentity.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace vantrope {

// Which peer certificates a TLS connection takes. Peers' certificates are self-signed: they are
// known by their fingerprint alone, never by a chain.
class TlsPeerCheck
{
public:
    using Accepts = std::function<bool(const std::string& fingerprint)>;

    // Exactly the peer with this fingerprint; a client also names it as the server name.
    static TlsPeerCheck pinned(std::string fingerprint);
    // Any peer the function accepts (a receiver: its paired peers).
    static TlsPeerCheck acceptedBy(Accepts accepts);
    // Any certificate at all, for pairing only: the caller compares the peer's fingerprint by
    // other means before it trusts the connection.
    static TlsPeerCheck unauthenticated();

    bool accepts(const std::string& fingerprint) const { return accepts_(fingerprint); }
    // The server name a client sends: the pinned fingerprint, or none.
    const std::string& serverName() const { return serverName_; }

private:
    TlsPeerCheck(Accepts accepts, std::string serverName);

    Accepts accepts_;
    std::string serverName_;
};

struct TlsOptions
{
    std::chrono::milliseconds handshakeTimeout{10000};
    // How long a read or a write may go without progress once connected; zero: no limit.
    std::chrono::milliseconds stallTimeout{30000};
    // Watched during every wait; null for none. It must outlive the connection.
    const std::atomic<bool>* cancel = nullptr;
    // Lets the kernel encrypt (kernel TLS) where it can; false keeps every byte in user space.
    bool kernelTls = true;
};

// A TLS 1.3 connection over a connected TCP socket it owns, both sides presenting their
// certificate. Every wait is bounded as the options say. Failures raise TlsError.
class TlsConnection
{
public:
    // The handshake as a client. Returns once the server has accepted this side's certificate
    // too, so a refusal is told here rather than at the first read.
    static TlsConnection connect(UniqueFd socket, const TlsIdentity& identity,
                                 const TlsPeerCheck& check, const TlsOptions& options = {});
    // The handshake as a server, on a socket a listener accepted. Bytes the caller only peeked
    // at (MSG_PEEK) are still there for the handshake.
    static TlsConnection accept(UniqueFd socket, const TlsIdentity& identity,
                                const TlsPeerCheck& check, const TlsOptions& options = {});

    TlsConnection(TlsConnection&&) noexcept;
    TlsConnection& operator=(TlsConnection&&) noexcept;
    ~TlsConnection();

    const std::string& peerFingerprint() const;
    std::string peerCertificatePem() const;
    // The server name the client asked for (server side); empty when it sent none.
    const std::string& requestedServerName() const;
    // Whether sendFile() goes through kernel TLS.
    bool kernelTlsSend() const;
    std::string cipherName() const;
    int socket() const;

    // Up to size bytes, at least one; 0 once the peer has ended its side cleanly.
    std::size_t read(void* buffer, std::size_t size);
    // Up to size bytes that have come already, without waiting: 0 when none has, or when the
    // peer has ended (read() then tells which).
    std::size_t readReady(void* buffer, std::size_t size);
    void writeAll(const void* data, std::size_t size);
    // Sends length bytes of the file from offset (the file position is left alone): by the
    // kernel where kernel TLS is on, else read and encrypted here. Returns the count sent, less
    // than length only where the file ended first.
    long long sendFile(int fd, off_t offset, long long length);
    // Tells the peer this side has ended cleanly (its read then gives 0). Reading goes on.
    void shutdown();

private:
    struct State;
    explicit TlsConnection(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace vantrope
