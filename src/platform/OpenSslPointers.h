/*
 * Binds each OpenSSL type to its free function at compile time, so that a unique_ptr releases the
 * object when it goes out of scope.
 */
#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace vantrope {

// Owning pointers for the OpenSSL objects this program keeps.
template <typename T, void (*Free)(T*)> struct OpenSslDeleter
{
    // For a BIO this frees the chain it heads; for the other types it drops one reference.
    void operator()(T* object) const { Free(object); }
};

using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, OpenSslDeleter<SSL_CTX, SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, OpenSslDeleter<SSL, SSL_free>>;

} // namespace vantrope
