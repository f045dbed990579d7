/*
 * Builds the message of a TLS failure: a fixed sentence for its kind, followed by a colon and the
 * detail when there is one.
 */
#include "platform/TlsError.h"

namespace vantrope {

namespace {

const char* kindText(TlsError::Kind kind)
{
    switch (kind) {
    case TlsError::Kind::TimedOut:
        return "TLS timed out";
    case TlsError::Kind::Cancelled:
        return "TLS cancelled";
    case TlsError::Kind::UnexpectedPeer:
        return "the peer's certificate is not the paired one";
    case TlsError::Kind::NoPeerCertificate:
        return "the peer presented no certificate";
    case TlsError::Kind::RefusedByPeer:
        return "the peer refused this side's certificate";
    case TlsError::Kind::ProtocolVersion:
        return "the peer does not speak TLS 1.3";
    case TlsError::Kind::Closed:
        return "the TLS connection was cut off";
    // Failed leaves the switch for the general text below, which also serves a value outside the
    // enumeration, so that every path returns a string.
    case TlsError::Kind::Failed:
        break;
    }
    return "TLS failed";
}

} // namespace

TlsError::TlsError(Kind kind, const std::string& detail)
    : Exception(detail.empty() ? kindText(kind) : std::string(kindText(kind)) + ": " + detail),
      kind_(kind)
{}

} // namespace vantrope
