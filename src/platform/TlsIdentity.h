#pragma once

#include "platform/OpenSslPointers.h"

#include <string>

namespace vantrope {

// This installation's identity toward its peers: an EC P-256 key and a self-signed certificate
// that does not expire, known to peers by the certificate's fingerprint.
class TlsIdentity
{
public:
    // Makes a new key and certificate.
    static TlsIdentity generate();
    // Reads the key and certificate from PEM text (the key first, as toPem() writes them).
    // Raises Exception when either is missing or the key does not belong to the certificate.
    static TlsIdentity fromPem(const std::string& pem);

    // The identity in folder/identity.pem (mode 0600, the folder 0700), made there on first use.
    // Starts at the same time agree on one identity: the first file put in place wins.
    static TlsIdentity loadOrCreate(const std::string& folder);

    // $XDG_DATA_HOME/vantrope (~/.local/share/vantrope). Raises Exception without a home.
    static std::string defaultFolder();
    static std::string filePath(const std::string& folder);

    std::string toPem() const;
    std::string certificatePem() const;
    const std::string& fingerprint() const { return fingerprint_; }

    EVP_PKEY* key() const { return key_.get(); }
    X509* certificate() const { return certificate_.get(); }

private:
    TlsIdentity(EvpPkeyPtr key, X509Ptr certificate);

    EvpPkeyPtr key_;
    X509Ptr certificate_;
    std::string fingerprint_;
};

} // namespace vantrope
