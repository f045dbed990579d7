/*
 * Turns frames into wire bytes and back. The encoder checks the type's cap and puts a header
 * before the payload. The decoder gathers fed bytes in buffer_, where start_ marks the first one
 * not yet handed out, and next() cuts whole frames from there. For a large DATA frame a caller can
 * instead ask incompleteDataLength() and take the partial payload with takeDataStart(). An error
 * is kept for good, as frame boundaries can no longer be found after it.
 */
#include "transfer/LinkFrame.h"

#include <stdexcept>

namespace vantrope {

std::string_view frameTypeName(FrameType type)
{
    switch (type) {
    case FrameType::Hello:
        return "HELLO";
    case FrameType::Offer:
        return "OFFER";
    case FrameType::Accept:
        return "ACCEPT";
    case FrameType::Refuse:
        return "REFUSE";
    case FrameType::Data:
        return "DATA";
    case FrameType::End:
        return "END";
    case FrameType::Result:
        return "RESULT";
    case FrameType::Resume:
        return "RESUME";
    case FrameType::PairCommit:
        return "PAIR-COMMIT";
    case FrameType::PairNonce:
        return "PAIR-NONCE";
    case FrameType::PairReveal:
        return "PAIR-REVEAL";
    case FrameType::PairConfirm:
        return "PAIR-CONFIRM";
    case FrameType::PairReject:
        return "PAIR-REJECT";
    }
    return {};
}

std::size_t maxPayload(std::uint8_t type)
{
    const auto frame = static_cast<FrameType>(type);
    // The name table doubles as the list of known types: one missing from the switch gets cap 0,
    // and the decoder rejects it.
    if (frameTypeName(frame).empty())
        return 0;
    return frame == FrameType::Data ? kMaxDataPayload : kMaxControlPayload;
}

// The length goes out highest byte first: 70000 is 0x00011170, sent as 00 01 11 70. Only the low
// 32 bits are written and no cap is checked, so that is up to the caller.
void appendFrameHeader(std::string& out, FrameType type, std::size_t length)
{
    out += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((length >> shift) & 0xFF);
}

std::string encodeFrame(FrameType type, std::string_view payload)
{
    if (payload.size() > maxPayload(static_cast<std::uint8_t>(type)))
        throw std::length_error("frame payload over its cap");
    std::string frame;
    frame.reserve(kFrameHeaderBytes + payload.size());
    appendFrameHeader(frame, type, payload.size());
    frame += payload;
    return frame;
}

void FrameDecoder::feed(const char* bytes, std::size_t size)
{
    if (failed())
        return;
    // What was handed out goes once it is most of the buffer, so a long stream costs no
    // quadratic copying.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes, size);
}

std::optional<Frame> FrameDecoder::next()
{
    if (failed() || buffered() < kFrameHeaderBytes)
        return std::nullopt;
    // Read as unsigned, since a plain char above 127 could be sign-extended and spoil the length.
    const auto* header = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
    const std::size_t cap = maxPayload(header[0]);
    if (cap == 0) {
        error_ = "unknown frame type " + std::to_string(header[0]);
        return std::nullopt;
    }
    std::uint64_t length = 0;
    for (int i = 1; i < 5; ++i)
        length = (length << 8) | header[i];
    if (length > cap) {
        error_ = std::string(frameTypeName(static_cast<FrameType>(header[0]))) + " frame of " +
                 std::to_string(length) + " bytes, over its cap of " + std::to_string(cap);
        return std::nullopt;
    }
    // Nothing is consumed yet, so the same header is simply parsed again after the next feed().
    if (buffered() < kFrameHeaderBytes + length)
        return std::nullopt;
    Frame frame{static_cast<FrameType>(header[0]),
                buffer_.substr(start_ + kFrameHeaderBytes, static_cast<std::size_t>(length))};
    start_ += kFrameHeaderBytes + static_cast<std::size_t>(length);
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return frame;
}

std::size_t FrameDecoder::incompleteDataLength() const
{
    if (failed() || buffered() < kFrameHeaderBytes ||
        static_cast<FrameType>(buffer_[start_]) != FrameType::Data)
        return 0;
    const auto* header = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
    std::size_t length = 0;
    for (int i = 1; i < 5; ++i)
        length = (length << 8) | header[i];
    // A length over the cap gives 0 here, which leaves the error for next() to report.
    return length <= kMaxDataPayload && buffered() < kFrameHeaderBytes + length ? length : 0;
}

// Valid only right after incompleteDataLength() gave this length. The frame is then incomplete, so
// all that is buffered belongs to it and the whole buffer can be cleared. With 65536 bytes
// buffered of a 1048576-byte payload, 65531 are copied and the caller reads the other 983045.
std::size_t FrameDecoder::takeDataStart(std::string& payload, std::size_t length)
{
    const std::size_t got = buffered() - kFrameHeaderBytes;
    payload.resize(length);
    buffer_.copy(payload.data(), got, start_ + kFrameHeaderBytes);
    buffer_.clear();
    start_ = 0;
    return got;
}

} // namespace vantrope
