/*
 * Turns X.509 certificates into SHA-256 fingerprints in lower-case hex, and to and from PEM text.
 * A PEM text is parsed first and then hashed as a certificate, so its line breaks or surrounding
 * text do not affect the fingerprint. Failures in OpenSSL raise Exception.
 */
#include "platform/Fingerprint.h"

#include "platform/Exceptions.h"
#include "platform/OpenSslPointers.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace vantrope {

std::string certificateFingerprint(const X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        throw Exception("cannot compute a certificate's fingerprint");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte goes first, so 0x3f becomes "3f".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0xF]);
    }
    return text;
}

std::string pemFingerprint(const std::string& certificatePem)
{
    // The BIO reads the string's own memory without copying it, so certificatePem must outlive it.
    BioPtr bio(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
    X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate)
        throw Exception("not a PEM certificate");
    return certificateFingerprint(certificate.get());
}

std::string certificateToPem(const X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // PEM_write_bio_X509 takes a non-const pointer but only reads the certificate.
    if (!bio || certificate == nullptr ||
        PEM_write_bio_X509(bio.get(), const_cast<X509*>(certificate)) != 1)
        throw Exception("cannot write a certificate");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data still belongs to the BIO, so it is copied out here.
    return std::string(data, static_cast<std::size_t>(size));
}

bool isFingerprint(std::string_view text)
{
    // SHA-256 gives 32 bytes, two digits each; upper-case digits are refused below.
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string groupedFingerprint(std::string_view fingerprint)
{
    std::string grouped;
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        // No space leads or trails: "abcdef" becomes "abcd ef".
        if (i > 0 && i % 4 == 0)
            grouped.push_back(' ');
        grouped.push_back(fingerprint[i]);
    }
    return grouped;
}

} // namespace vantrope
