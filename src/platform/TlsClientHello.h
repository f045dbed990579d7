#pragma once

#include <cstddef>

namespace vantrope {

// What the first bytes of a connection say it is. A TLS ClientHello starts as a handshake
// record of version 3.x: 16 03 0x. No plaintext name can start so, since names with control
// characters are refused.
enum class TlsSniff {
    Tls,
    Plain,
    NeedMore, // fewer than kTlsSniffBytes bytes, all of them as a ClientHello starts
};

inline constexpr std::size_t kTlsSniffBytes = 3;

TlsSniff sniffTlsClientHello(const unsigned char* bytes, std::size_t size);

// sniffTlsClientHello(...) == TlsSniff::Tls.
bool looksLikeTlsClientHello(const unsigned char* bytes, std::size_t size);

} // namespace vantrope
