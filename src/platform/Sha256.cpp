#include "platform/Sha256.h"

#include "platform/Exceptions.h"

#include <openssl/evp.h>

namespace vantrope {

namespace {

// Fetched once: handing EVP_sha256() to every init makes OpenSSL 3 look the implementation up
// in its provider store, under a lock, for each file.
const EVP_MD* sha256Implementation()
{
    struct Fetched
    {
        EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        ~Fetched() { EVP_MD_free(md); }
    };
    static const Fetched fetched;
    return fetched.md != nullptr ? fetched.md : EVP_sha256();
}

} // namespace

struct Sha256::Context
{
    struct Deleter
    {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Deleter> md{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>())
{
    if (!context_->md ||
        EVP_DigestInit_ex(context_->md.get(), sha256Implementation(), nullptr) != 1)
        throw Exception("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size)
{
    if (size > 0 && EVP_DigestUpdate(context_->md.get(), data, size) != 1)
        throw Exception("SHA-256 update failed");
}

std::string Sha256::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), digest, &length) != 1)
        throw Exception("SHA-256 final failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7", so 32 digest bytes give 64 characters.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace vantrope
