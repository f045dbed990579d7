#include "platform/TlsContext.h"

#include "platform/Fingerprint.h"
#include "platform/TlsConnection.h"
#include "platform/TlsError.h"

namespace vantrope {

namespace {

// Replaces OpenSSL's chain verification: a self-signed certificate has no chain to check, only
// its fingerprint. OpenSSL still checks that the peer holds the certificate's key.
int checkPeerCertificate(X509_STORE_CTX* store, void* argument)
{
    auto* state = static_cast<TlsHandshakeState*>(argument);
    X509* certificate = X509_STORE_CTX_get0_cert(store);
    if (certificate == nullptr) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_UNSPECIFIED);
        return 0;
    }
    try {
        state->peerFingerprint = certificateFingerprint(certificate);
        if (state->check->accepts(state->peerFingerprint))
            return 1;
    } catch (...) {
        // Anything that goes wrong here refuses the peer.
    }
    state->peerRejected = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// A client hears of a session ticket only once the server has checked the client's
// certificate and finished: the sign that the server took it.
int noteTicket(SSL* ssl, SSL_SESSION*)
{
    auto* state = static_cast<TlsHandshakeState*>(SSL_get_app_data(ssl));
    if (state != nullptr)
        state->ticketReceived = true;
    return 0; // the session is not kept
}

constexpr std::size_t kReadAhead = 256 * 1024;

[[noreturn]] void fail(const char* what)
{
    throw TlsError(TlsError::Kind::Failed, what);
}

} // namespace

SslCtxPtr makeTlsContext(const TlsIdentity& identity, bool server, bool kernelTls,
                         TlsHandshakeState& state)
{
    SslCtxPtr context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
    if (!context)
        fail("cannot make a TLS context");
    SSL_CTX* ctx = context.get();
    // AES-128-GCM first: the fastest where the processor has AES instructions.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:"
                                      "TLS_AES_256_GCM_SHA384") != 1)
        fail("cannot restrict TLS to version 1.3");
    if (SSL_CTX_use_certificate(ctx, identity.certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.key()) != 1)
        fail("cannot use the identity");
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (kernelTls)
        SSL_CTX_set_options(ctx, SSL_OP_ENABLE_KTLS);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Many records per read from the socket rather than two reads per record.
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, kReadAhead);
    const int verify = SSL_VERIFY_PEER | (server ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0);
    SSL_CTX_set_verify(ctx, verify, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, checkPeerCertificate, &state);
    if (server) {
        // One ticket, only as the client's sign; it resumes nothing, since every connection's
        // context has keys of its own.
        SSL_CTX_set_num_tickets(ctx, 1);
    } else {
        SSL_CTX_set_session_cache_mode(ctx,
                                       SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ctx, noteTicket);
    }
    return context;
}

} // namespace vantrope
