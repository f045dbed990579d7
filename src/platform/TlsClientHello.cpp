/*
 * Judges a connection's first bytes one at a time, so a mismatch gives Plain before all three have
 * come.
 */
#include "platform/TlsClientHello.h"

namespace vantrope {

TlsSniff sniffTlsClientHello(const unsigned char* bytes, std::size_t size)
{
    if (size >= 1 && bytes[0] != 0x16)
        return TlsSniff::Plain;
    if (size >= 2 && bytes[1] != 0x03)
        return TlsSniff::Plain;
    // Just the high half is tested: 0x01 passes, 0x20 does not.
    if (size >= 3 && (bytes[2] & 0xF0) != 0)
        return TlsSniff::Plain;
    return size >= kTlsSniffBytes ? TlsSniff::Tls : TlsSniff::NeedMore;
}

bool looksLikeTlsClientHello(const unsigned char* bytes, std::size_t size)
{
    return sniffTlsClientHello(bytes, size) == TlsSniff::Tls;
}

} // namespace vantrope
