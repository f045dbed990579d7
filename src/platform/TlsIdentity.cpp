/*
 * Makes, stores and reloads the key and self-signed certificate that peers know this installation
 * by. loadOrCreate() ties the steps together: it parses a stored file with fromPem(), or else
 * calls generate() and publishes the text from toPem(). Both routes end in the private
 * constructor, which takes over the pair and derives the fingerprint from the certificate.
 */
#include "platform/TlsIdentity.h"

#include "platform/Exceptions.h"
#include "platform/Fingerprint.h"
#include "platform/PrivateFiles.h"
#include "platform/UserFolders.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <utility>

namespace vantrope {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw Exception(std::string("cannot make the identity: ") + what);
}

// Writes into the serial number the certificate already holds. A value below 2^127 fits in 16
// bytes with the sign bit clear.
void setRandomSerial(X509* certificate)
{
    std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_free>> serial(BN_new());
    // 127 random bits, positive, as the certificate profile asks of serial numbers.
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)))
        fail("no serial number");
}

// Self-signed means that the issuer is the subject's own name and the signature comes from the
// certificate's own key. Signing must stay last, since the signature covers the fields set before
// it. X509_sign returns the signature's length, hence the test for <= 0 and not for 1.
X509Ptr selfSignedCertificate(EVP_PKEY* key)
{
    X509Ptr certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1)
        fail("no certificate");
    setRandomSerial(certificate.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const auto* commonName = reinterpret_cast<const unsigned char*>("vantrope");
    // Peers know it by its fingerprint, never by its dates: it is valid until the end of 9999,
    // the value that means "no expiry".
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) != 1 ||
        X509_set_issuer_name(certificate.get(), name) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) ||
        ASN1_TIME_set_string(X509_getm_notAfter(certificate.get()), "99991231235959Z") != 1 ||
        X509_set_pubkey(certificate.get(), key) != 1 ||
        X509_sign(certificate.get(), key, EVP_sha256()) <= 0)
        fail("the certificate cannot be signed");
    return certificate;
}

} // namespace

// The fingerprint is taken from certificate_, not from the parameter, which has been moved from by
// then; this relies on certificate_ being declared before fingerprint_.
TlsIdentity::TlsIdentity(EvpPkeyPtr key, X509Ptr certificate)
    : key_(std::move(key)), certificate_(std::move(certificate)),
      fingerprint_(certificateFingerprint(certificate_.get()))
{}

TlsIdentity TlsIdentity::generate()
{
    EvpPkeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("no P-256 key");
    X509Ptr certificate = selfSignedCertificate(key.get());
    return TlsIdentity(std::move(key), std::move(certificate));
}

TlsIdentity TlsIdentity::fromPem(const std::string& pem)
{
    // Each PEM reader skips blocks of other kinds, so with a reader of its own each part is found
    // whatever their order. Neither copies the text: pem must outlive both.
    BioPtr keyBio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    BioPtr certificateBio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!keyBio || !certificateBio)
        throw Exception("out of memory reading the identity");
    EvpPkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    X509Ptr certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    if (!key || !certificate)
        throw Exception("the identity file lacks its key or its certificate");
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        throw Exception("the identity's key does not belong to its certificate");
    return TlsIdentity(std::move(key), std::move(certificate));
}

// The key is written without a cipher, so the result is as secret as the key itself.
std::string TlsIdentity::toPem() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Exception("cannot write the identity");
    char* data = nullptr;
    // The bytes still belong to the BIO and have no terminating zero, so they are copied by length
    // before it is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size)) + certificatePem();
}

std::string TlsIdentity::certificatePem() const
{
    return certificateToPem(certificate_.get());
}

std::string TlsIdentity::defaultFolder()
{
    const std::string data = dataHomeFolder();
    if (data.empty())
        throw Exception("HOME is not set and the user has no home folder");
    return data + "/vantrope";
}

std::string TlsIdentity::filePath(const std::string& folder)
{
    return folder + "/identity.pem";
}

TlsIdentity TlsIdentity::loadOrCreate(const std::string& folder)
{
    ensurePrivateFolder(folder);
    const std::string path = filePath(folder);
    if (std::optional<std::string> pem = readPrivateFile(path))
        return fromPem(*pem);
    // The new identity is used only if its file was put in place; otherwise it is dropped and the
    // stored one is read, so that memory and disk agree.
    TlsIdentity made = generate();
    if (publishPrivateFile(path, made.toPem(), Publish::KeepExisting))
        return made;
    // Another start put its identity in place first: that one is ours.
    std::optional<std::string> pem = readPrivateFile(path);
    if (!pem)
        throw Exception("the identity " + path + " vanished while it was made");
    return fromPem(*pem);
}

} // namespace vantrope
