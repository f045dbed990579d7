/*
 * Runs TLS 1.3 over a non-blocking socket through OpenSSL and reports failures as TlsError.
 * connect() and accept() follow the same order: State::start() builds the context and the SSL
 * object, the handshake runs, confirmPeer() checks version and certificate, and bufferWrites()
 * sets up the way out. Calls into the SSL object clear the error queue and errno first, then wait
 * in waitFor() when OpenSSL wants the socket, or throw through raise(). Output may sit in a
 * buffer, so writeAll() and shutdown() finish with flush().
 */
#include "platform/TlsConnection.h"

#include "platform/Fingerprint.h"
#include "platform/OpenSslPointers.h"
#include "platform/SystemError.h"
#include "platform/TlsContext.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantrope {

using Clock = std::chrono::steady_clock;
using Kind = TlsError::Kind;

TlsPeerCheck::TlsPeerCheck(Accepts accepts, std::string serverName)
    : accepts_(std::move(accepts)), serverName_(std::move(serverName))
{}

TlsPeerCheck TlsPeerCheck::pinned(std::string fingerprint)
{
    // The fingerprint doubles as the server name, which connect() sends in its ClientHello. The
    // comparison is of exact text, so the pin must be written just as certificateFingerprint()
    // writes it.
    return TlsPeerCheck([pin = fingerprint](const std::string& seen) { return seen == pin; },
                        fingerprint);
}

TlsPeerCheck TlsPeerCheck::acceptedBy(Accepts accepts)
{
    // Without a server name, connect() sends none.
    return TlsPeerCheck(std::move(accepts), {});
}

TlsPeerCheck TlsPeerCheck::unauthenticated()
{
    // Takes whatever fingerprint is seen, but the peer must still show a certificate:
    // confirmPeer() throws NoPeerCertificate before it asks this check.
    return TlsPeerCheck([](const std::string&) { return true; }, {});
}

// Lives on the heap and stays at one address, because pointers to its check and handshake members
// are handed out. Members are destroyed in reverse order, so the SSL object goes before the
// handshake state it points to, and the socket closes last.
struct TlsConnection::State
{
    UniqueFd socket;
    TlsOptions options;
    TlsPeerCheck check;
    TlsHandshakeState handshake;
    SslCtxPtr context;
    SslPtr ssl;
    std::string serverName;

    State(UniqueFd fd, const TlsOptions& opts, const TlsPeerCheck& peerCheck)
        : socket(std::move(fd)), options(opts), check(peerCheck)
    {
        // Points at this object's own copy, not at the caller's check, which may be gone by the
        // time it is used.
        handshake.check = &check;
    }

    static std::unique_ptr<State> start(UniqueFd socket, const TlsIdentity& identity,
                                        const TlsPeerCheck& check, const TlsOptions& options,
                                        bool server);
    bool cancelled() const { return options.cancel != nullptr && options.cancel->load(); }
    void waitFor(int sslError, Clock::time_point deadline, bool bounded);
    [[noreturn]] void raise(int sslError, const char* during);
    template <typename Step> void drive(Step step, Clock::time_point deadline);
    void handshakeAsClient(Clock::time_point deadline);
    void confirmPeer();
    void bufferWrites();
    void flush();
};

namespace {

// The wait is cut into slices so that a cancel is seen soon.
constexpr int kSliceMs = 50;

// Sorts OpenSSL's reason codes into the kinds a caller can act on. The codes mean something only
// for errors of the SSL library, which raise() checks before it calls this.
Kind kindOfReason(int reason, bool peerRejected)
{
    switch (reason) {
    case SSL_R_CERTIFICATE_VERIFY_FAILED:
        // Verification can fail for other reasons than the peer check, so UnexpectedPeer is given
        // only when the handshake state says that the peer was rejected.
        return peerRejected ? Kind::UnexpectedPeer : Kind::Failed;
    case SSL_R_PEER_DID_NOT_RETURN_A_CERTIFICATE:
        return Kind::NoPeerCertificate;
    // These are alerts the other side sent: it did not accept our certificate, or wanted one and
    // got none.
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
    case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
    case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
        return Kind::RefusedByPeer;
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
        return Kind::ProtocolVersion;
    // The connection ended without a close_notify, so the data may have been cut short.
    case SSL_R_UNEXPECTED_EOF_WHILE_READING:
        return Kind::Closed;
    default:
        return Kind::Failed;
    }
}

} // namespace

// Waits for the direction OpenSSL asked for, which need not be that of the call: a read can want
// to write and the reverse. With bounded false the deadline is ignored, and only readiness, a
// cancel or a poll failure ends the wait; callers pass that for a stall time-out of 0.
void TlsConnection::State::waitFor(int sslError, Clock::time_point deadline, bool bounded)
{
    pollfd watched{socket.get(),
                   static_cast<short>(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    for (;;) {
        if (cancelled())
            throw TlsError(Kind::Cancelled, {});
        int slice = kSliceMs;
        if (bounded) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                throw TlsError(Kind::TimedOut, {});
            // With 300 ms left the slice is 50, with 20 ms left it is 20, so the wait does not
            // overrun the deadline by a whole slice.
            slice = static_cast<int>(std::min<long long>(left.count(), kSliceMs));
        }
        const int ready = ::poll(&watched, 1, slice);
        // Errors and hang-ups count as ready too; the repeated OpenSSL call then finds out what
        // happened.
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            throw TlsError(Kind::Failed, systemErrorText(errno));
    }
}

void TlsConnection::State::raise(int sslError, const char* during)
{
    // Saved at once, since the OpenSSL calls below may change errno.
    const int savedErrno = errno;
    // The oldest entry in the queue is the one closest to the cause. It is turned into text before
    // the queue is cleared, so that it does not spoil a later call on this thread.
    const unsigned long first = ERR_peek_error();
    char text[256] = {};
    if (first != 0)
        ERR_error_string_n(first, text, sizeof text);
    ERR_clear_error();
    if (first != 0 && ERR_GET_LIB(first) == ERR_LIB_SSL)
        throw TlsError(kindOfReason(ERR_GET_REASON(first), handshake.peerRejected),
                       std::string(during) + ": " + text);
    if (first != 0)
        throw TlsError(Kind::Failed, std::string(during) + ": " + text);
    // With an empty queue the system call's errno is what is left to go by. Callers set errno to 0
    // before the call, so a value here is not left over from earlier work.
    if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0)
        throw TlsError(savedErrno == ECONNRESET || savedErrno == EPIPE ? Kind::Closed
                                                                       : Kind::Failed,
                       std::string(during) + ": " + systemErrorText(savedErrno));
    // Neither OpenSSL nor the system gave a reason, which is taken as the connection having ended.
    throw TlsError(Kind::Closed, during);
}

// Runs one OpenSSL call until it completes, waiting while it wants the socket.
template <typename Step> void TlsConnection::State::drive(Step step, Clock::time_point deadline)
{
    for (;;) {
        // SSL_get_error also looks at the thread's error queue: an old entry there would turn a
        // plain want-read into a failure.
        ERR_clear_error();
        errno = 0;
        const int result = step(ssl.get());
        if (result == 1)
            return;
        const int error = SSL_get_error(ssl.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            raise(error, "handshake");
        // The deadline is fixed by the caller and covers all rounds together, not each wait by
        // itself.
        waitFor(error, deadline, true);
    }
}

// A TLS 1.3 client ends its handshake before the server has seen the client's certificate.
// The server's session ticket follows only once it has; until it comes, nothing is taken as
// accepted.
void TlsConnection::State::handshakeAsClient(Clock::time_point deadline)
{
    drive(SSL_connect, deadline);
    while (!handshake.ticketReceived) {
        ERR_clear_error();
        errno = 0;
        char byte = 0;
        std::size_t got = 0;
        // Peeking makes OpenSSL process incoming records, the ticket among them, while any
        // application data stays in place for the first read().
        const int result = SSL_peek_ex(ssl.get(), &byte, 1, &got);
        // A server that speaks first may have its ticket and its first bytes read at once.
        if (result == 1 && handshake.ticketReceived)
            break;
        if (result == 1)
            throw TlsError(Kind::Failed, "the server sent data before its session ticket");
        // A server that turns the client's certificate down answers with an alert at this point,
        // and raise() reports it as RefusedByPeer.
        const int error = SSL_get_error(ssl.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            raise(error, "handshake");
        // The peek may have taken in the ticket and still want more. Waiting then could last until
        // the deadline, as the server need not send anything else.
        if (!handshake.ticketReceived)
            waitFor(error, deadline, true);
    }
}

// Checks again, after the handshake, what the callback checked: TLS 1.3 and the pin.
void TlsConnection::State::confirmPeer()
{
    if (SSL_version(ssl.get()) != TLS1_3_VERSION)
        throw TlsError(Kind::ProtocolVersion, {});
    // A borrowed pointer, owned by the SSL object, so it is not freed here.
    const X509* peer = SSL_get0_peer_certificate(ssl.get());
    if (peer == nullptr)
        throw TlsError(Kind::NoPeerCertificate, {});
    handshake.peerFingerprint = certificateFingerprint(peer);
    // The exception carries the fingerprint that was seen, so a caller can show or compare it.
    if (!check.accepts(handshake.peerFingerprint))
        throw TlsError(Kind::UnexpectedPeer, handshake.peerFingerprint);
    if (const char* name = SSL_get_servername(ssl.get(), TLSEXT_NAMETYPE_host_name))
        serverName = name;
}

namespace {

// Records gathered into one send: the kernel's work per send, and the peer's wake-ups, are
// what cost most on a fast network, not the encryption.
constexpr int kWriteBuffer = 1024 * 1024;

} // namespace

// Where the kernel does not encrypt, records go out through a buffer, flushed at the end of
// every write.
void TlsConnection::State::bufferWrites()
{
    // Only the write side changes; reads keep going straight to the socket BIO.
    BIO* socketBio = SSL_get_wbio(ssl.get());
    if (BIO_get_ktls_send(socketBio))
        return;
    BIO* buffer = BIO_new(BIO_f_buffer());
    // SSL_set0_wbio gives up the SSL object's reference to its old write BIO, which is this same
    // socket BIO, so the chain needs one of its own. Taking it comes last, so a failure here
    // leaves no reference to give back.
    if (buffer == nullptr || BIO_set_write_buffer_size(buffer, kWriteBuffer) != 1 ||
        BIO_up_ref(socketBio) != 1) {
        BIO_free(buffer);
        throw TlsError(Kind::Failed, "cannot buffer the connection");
    }
    // BIO_push returns the head of the chain: records go into the buffer first and from there to
    // the socket.
    SSL_set0_wbio(ssl.get(), BIO_push(buffer, socketBio));
}

void TlsConnection::State::flush()
{
    BIO* wbio = SSL_get_wbio(ssl.get());
    const auto stall = options.stallTimeout;
    for (;;) {
        errno = 0;
        if (BIO_flush(wbio) == 1)
            return;
        if (!BIO_should_retry(wbio))
            throw TlsError(errno == ECONNRESET || errno == EPIPE ? Kind::Closed : Kind::Failed,
                           "write: " + systemErrorText(errno));
        // Each wait gets a fresh stall time-out, so a slow peer that keeps taking bytes is not cut
        // off.
        waitFor(SSL_ERROR_WANT_WRITE, Clock::now() + stall, stall.count() > 0);
    }
}

std::unique_ptr<TlsConnection::State>
TlsConnection::State::start(UniqueFd socket, const TlsIdentity& identity, const TlsPeerCheck& check,
                            const TlsOptions& options, bool server)
{
    // The socket is owned by the state from here on, so each throw below closes it.
    auto state = std::make_unique<TlsConnection::State>(std::move(socket), options, check);
    const int flags = ::fcntl(state->socket.get(), F_GETFL);
    // On a blocking socket the OpenSSL calls would hang inside the kernel, out of reach of the
    // deadline and the cancel flag.
    if (flags < 0 || ::fcntl(state->socket.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throw TlsError(Kind::Failed, systemErrorText(errno));
    state->context = makeTlsContext(identity, server, options.kernelTls, state->handshake);
    state->ssl.reset(SSL_new(state->context.get()));
    if (!state->ssl || SSL_set_fd(state->ssl.get(), state->socket.get()) != 1)
        throw TlsError(Kind::Failed, "cannot start TLS on the socket");
    // Only the pointer is stored, so the handshake state must outlive the SSL object and stay
    // where it is.
    SSL_set_app_data(state->ssl.get(), &state->handshake);
    return state;
}

TlsConnection::TlsConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because deleting a State needs its full definition. A moved-from connection has
// no State, so its other methods must not be called.
TlsConnection::TlsConnection(TlsConnection&&) noexcept = default;
TlsConnection& TlsConnection::operator=(TlsConnection&&) noexcept = default;
TlsConnection::~TlsConnection() = default;

TlsConnection TlsConnection::connect(UniqueFd socket, const TlsIdentity& identity,
                                     const TlsPeerCheck& check, const TlsOptions& options)
{
    auto state = State::start(std::move(socket), identity, check, options, false);
    // Set before the handshake, since the name travels in its first message.
    if (!check.serverName().empty() &&
        SSL_set_tlsext_host_name(state->ssl.get(), check.serverName().c_str()) != 1)
        throw TlsError(Kind::Failed, "cannot set the server name");
    // One deadline covers both the handshake and the wait for the ticket.
    state->handshakeAsClient(Clock::now() + options.handshakeTimeout);
    state->confirmPeer();
    // Comes after the handshake, because whether the kernel encrypts is settled only when the
    // session keys are in place.
    state->bufferWrites();
    return TlsConnection(std::move(state));
}

TlsConnection TlsConnection::accept(UniqueFd socket, const TlsIdentity& identity,
                                    const TlsPeerCheck& check, const TlsOptions& options)
{
    auto state = State::start(std::move(socket), identity, check, options, true);
    // The server's side completes only after the client's last message, certificate included, so
    // no further wait is needed as in handshakeAsClient().
    state->drive(SSL_accept, Clock::now() + options.handshakeTimeout);
    state->confirmPeer();
    state->bufferWrites();
    return TlsConnection(std::move(state));
}

const std::string& TlsConnection::peerFingerprint() const
{
    return state_->handshake.peerFingerprint;
}

std::string TlsConnection::peerCertificatePem() const
{
    return certificateToPem(SSL_get0_peer_certificate(state_->ssl.get()));
}

const std::string& TlsConnection::requestedServerName() const
{
    return state_->serverName;
}

bool TlsConnection::kernelTlsSend() const
{
    return BIO_get_ktls_send(SSL_get_wbio(state_->ssl.get())) != 0;
}

std::string TlsConnection::cipherName() const
{
    return SSL_get_cipher_name(state_->ssl.get());
}

int TlsConnection::socket() const
{
    return state_->socket.get();
}

std::size_t TlsConnection::read(void* buffer, std::size_t size)
{
    State& state = *state_;
    const auto stall = state.options.stallTimeout;
    for (;;) {
        ERR_clear_error();
        errno = 0;
        std::size_t got = 0;
        const int result = SSL_read_ex(state.ssl.get(), buffer, size, &got);
        if (result == 1)
            return got;
        const int error = SSL_get_error(state.ssl.get(), result);
        // The peer closed in order with a close_notify, and 0 tells the caller so. A connection
        // cut without one throws instead.
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            state.raise(error, "read");
        state.waitFor(error, Clock::now() + stall, stall.count() > 0);
    }
}

std::size_t TlsConnection::readReady(void* buffer, std::size_t size)
{
    State& state = *state_;
    // Bytes that OpenSSL has already taken from the socket are invisible to poll, so they are
    // asked for first; otherwise they could lie there until more arrived.
    if (SSL_has_pending(state.ssl.get()) == 0) {
        pollfd watched{state.socket.get(), POLLIN, 0};
        if (::poll(&watched, 1, 0) <= 0)
            return 0;
    }
    ERR_clear_error();
    errno = 0;
    std::size_t got = 0;
    const int result = SSL_read_ex(state.ssl.get(), buffer, size, &got);
    if (result == 1)
        return got;
    // An orderly close gives 0 here as well, just like nothing being ready; read() is the call
    // that tells the two apart.
    const int error = SSL_get_error(state.ssl.get(), result);
    // What came was no application data (a ticket, a key update), or not yet a whole record.
    if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_WANT_READ ||
        error == SSL_ERROR_WANT_WRITE)
        return 0;
    state.raise(error, "read");
}

void TlsConnection::writeAll(const void* data, std::size_t size)
{
    State& state = *state_;
    const auto stall = state.options.stallTimeout;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ERR_clear_error();
        errno = 0;
        std::size_t written = 0;
        // After a want-read or want-write, OpenSSL expects the same write again, so bytes and size
        // move on only after a success.
        const int result = SSL_write_ex(state.ssl.get(), bytes, size, &written);
        if (result == 1) {
            bytes += written;
            size -= written;
            continue;
        }
        const int error = SSL_get_error(state.ssl.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            state.raise(error, "write");
        state.waitFor(error, Clock::now() + stall, stall.count() > 0);
    }
    // The last records may still be in the buffer, and a peer waiting for them would not answer. A
    // size of 0 comes straight here.
    state.flush();
}

namespace {

// Blocks of a user-space send: many full records per read of the file.
constexpr std::size_t kSendBlock = 1024 * 1024;

} // namespace

long long TlsConnection::sendFile(int fd, off_t offset, long long length)
{
    State& state = *state_;
    const auto stall = state.options.stallTimeout;
    long long sent = 0;
    if (kernelTlsSend()) {
        while (sent < length) {
            ERR_clear_error();
            errno = 0;
            // At most 16 MiB per call: 40 MiB are asked for as 16, 16 and 8 when each call takes
            // its whole piece.
            const std::size_t piece = static_cast<std::size_t>(
                std::min<long long>(length - sent, static_cast<long long>(kSendBlock) * 16));
            const ossl_ssize_t result = SSL_sendfile(state.ssl.get(), fd, offset + sent, piece, 0);
            // The file ended before length bytes; the caller sees it from the smaller count.
            if (result == 0)
                return sent;
            if (result > 0) {
                sent += result;
                continue;
            }
            const int error = SSL_get_error(state.ssl.get(), static_cast<int>(result));
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                state.raise(error, "send");
            state.waitFor(error, Clock::now() + stall, stall.count() > 0);
        }
        return sent;
    }
    std::vector<char> block(kSendBlock);
    while (sent < length) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<long long>(length - sent, kSendBlock));
        // pread takes an explicit offset and leaves the descriptor's own position alone, so a
        // short read simply goes on at offset + sent.
        const ssize_t got = ::pread(fd, block.data(), want, offset + sent);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw TlsError(Kind::Failed, "reading the file: " + systemErrorText(errno));
        if (got == 0)
            return sent;
        // Throws on failure, so sent grows only by blocks that were written and flushed in full.
        writeAll(block.data(), static_cast<std::size_t>(got));
        sent += got;
    }
    return sent;
}

void TlsConnection::shutdown()
{
    State& state = *state_;
    const auto stall = state.options.stallTimeout;
    for (;;) {
        ERR_clear_error();
        errno = 0;
        // 0: our close_notify went out and the peer's has not come yet, which is all we need.
        const int result = SSL_shutdown(state.ssl.get());
        if (result >= 0) {
            // The close_notify may be in the buffer like any other record, so it has to be pushed
            // out before the socket is closed.
            state.flush();
            return;
        }
        const int error = SSL_get_error(state.ssl.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            state.raise(error, "shutdown");
        state.waitFor(error, Clock::now() + stall, stall.count() > 0);
    }
}

} // namespace vantrope
