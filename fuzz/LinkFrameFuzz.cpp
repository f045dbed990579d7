// The link's frame parser: any bytes, in any pieces, give frames within their caps or an error,
// never a crash; a frame's payload is read as every control message without harm, and what a
// message parses to encodes back to a frame the decoder takes.
#include "transfer/LinkFrame.h"
#include "transfer/LinkMessages.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

using namespace vantrope;

void checkMessages(const Frame& frame)
{
    const auto reencodes = [](const Frame& again) {
        FrameDecoder decoder;
        const std::string wire = wireBytes(again);
        decoder.feed(wire.data(), wire.size());
        const std::optional<Frame> back = decoder.next();
        FUZZ_CHECK(back && back->type == again.type && back->payload == again.payload);
    };
    if (const auto m = parseHello(frame))
        reencodes(encode(*m));
    if (const auto m = parseOffer(frame))
        reencodes(encode(*m));
    if (const auto m = parseAccept(frame))
        reencodes(encode(*m));
    if (const auto m = parseRefuse(frame))
        reencodes(encode(*m));
    if (const auto m = parseResume(frame))
        reencodes(encode(*m));
    if (const auto m = parseEnd(frame))
        reencodes(encode(*m));
    if (const auto m = parseResult(frame))
        reencodes(encode(*m));
    if (const auto m = parsePairValue(frame))
        reencodes(encode(frame.type, *m));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the piece size the rest arrives in.
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    FrameDecoder decoder;
    std::size_t fed = 0;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t count = std::min(piece, size - at);
        decoder.feed(reinterpret_cast<const char*>(data + at), count);
        fed += count;
        while (std::optional<Frame> frame = decoder.next()) {
            FUZZ_CHECK(frame->payload.size() <= maxPayload(static_cast<std::uint8_t>(frame->type)));
            checkMessages(*frame);
        }
        FUZZ_CHECK(decoder.buffered() <= fed);
    }
    return 0;
}
