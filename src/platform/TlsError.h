#pragma once

#include "platform/Exceptions.h"

#include <string>

namespace vantrope {

// Why a TLS connection failed or ended, in English with OpenSSL's details.
class TlsError : public Exception
{
public:
    enum class Kind {
        TimedOut,          // the handshake did not end in time, or a transfer made no progress
        Cancelled,         // the cancel flag was set
        UnexpectedPeer,    // the peer's certificate is not the one pinned
        NoPeerCertificate, // the peer presented no certificate
        RefusedByPeer,     // the peer refused this side's certificate
        ProtocolVersion,   // the peer does not speak TLS 1.3
        Closed,            // the peer ended or reset the connection without a clean TLS end
        Failed,            // anything else: a system error, a broken record
    };

    TlsError(Kind kind, const std::string& detail);

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace vantrope
