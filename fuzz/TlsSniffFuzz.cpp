// The first bytes of a connection against a plain reading of the TLS record header, and the
// promise the receiver relies on when it peeks: a decision never changes as more bytes arrive,
// and "more" is asked for only while fewer than three bytes are there.
#include "platform/TlsClientHello.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

using vantrope::TlsSniff;

TlsSniff reference(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t header[] = {0x16, 0x03};
    for (std::size_t i = 0; i < size && i < 2; ++i) {
        if (data[i] != header[i])
            return TlsSniff::Plain;
    }
    if (size < 3)
        return TlsSniff::NeedMore;
    return data[2] <= 0x0F ? TlsSniff::Tls : TlsSniff::Plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TlsSniff whole = vantrope::sniffTlsClientHello(data, size);
    FUZZ_CHECK(whole == reference(data, size));
    FUZZ_CHECK(vantrope::looksLikeTlsClientHello(data, size) == (whole == TlsSniff::Tls));
    FUZZ_CHECK((whole == TlsSniff::NeedMore) ==
               (size < vantrope::kTlsSniffBytes && reference(data, size) == TlsSniff::NeedMore));
    for (std::size_t part = 0; part < size && part <= vantrope::kTlsSniffBytes; ++part) {
        const TlsSniff early = vantrope::sniffTlsClientHello(data, part);
        FUZZ_CHECK(early == TlsSniff::NeedMore || early == whole);
    }
    return 0;
}
